// The table of the tool's formats, and what every format shares.
#include "format.h"

#include <iterator>

#include "readable.h"

namespace riffmeta::host {

// Joins results to output formats: one table describes the formats, MakeFormat builds one from its
// row, and RenderFile runs it on a result. A failed result is passed to Render as well as having
// its error line written, so each format decides what a failed file shows.
void RenderFile(const Format& format, const FileResult& result, std::string& out, std::string& err)
{
    if (!result.ok()) err += FormatError(result);
    format.Render(result, out);
}

std::span<const FormatChoice> Formats()
{
    // In the order of --help; the default first, with no option.
    static constexpr FormatChoice kFormats[] = {
        {"", "readable: per file its type, size and 'name: value' lines", FieldsUse::Filtered, MakeReadableFormat},
        {"json", "one JSON document: an array with one object per file", FieldsUse::Filtered, MakeJsonFormat},
        {"jsonl", "one JSON object per file, one per line", FieldsUse::Filtered, MakeJsonlFormat},
        {"csv", "a table: a header row, then one row per file read", FieldsUse::Own, MakeCsvFormat},
        {"trace", "the raw SO routine calls the module made, one per line", FieldsUse::Refused, MakeTraceFormat},
    };
    // The table is static, so the span stays valid after the return.
    return kFormats;
}

std::unique_ptr<Format> MakeFormat(const FormatChoice& choice, const FieldFilter* fields)
{
    // Only an Own format sees the fields in its factory. A Filtered one is built without them and
    // then wrapped, and for a Refused one they have no effect here.
    if (choice.fields != FieldsUse::Own) {
        std::unique_ptr<Format> format = choice.make(nullptr);
        if (fields != nullptr && choice.fields == FieldsUse::Filtered) return FilterFields(std::move(format), *fields);
        return format;
    }
    return choice.make(fields);
}

} // namespace riffmeta::host
