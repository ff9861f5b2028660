// The switch between the output forms.
#include "render.h"

#include <optional>

#include "csv.h"
#include "json.h"
#include "readable.h"

namespace riffmeta::host {

void RenderResult(OutputFormat format, const FileResult& result, std::string& out, std::string& err,
                  const FieldFilter* fields)
{
    if (!result.ok()) err += FormatError(result);
    // With --fields, a copy holds the properties kept; each keeps the place it
    // had among all of them.
    std::optional<FileResult> kept;
    if (fields != nullptr && format != OutputFormat::Csv) {
        kept = result;
        std::erase_if(kept->properties,
                      [&](const Property& property) { return !fields->Keeps(property.number, property.place); });
    }
    const FileResult& shown = kept ? *kept : result;
    switch (format) {
    case OutputFormat::Readable:
        if (shown.ok()) AppendReadable(out, shown);
        break;
    case OutputFormat::Trace:
        if (shown.ok()) out += FormatTrace(shown);
        break;
    case OutputFormat::Jsonl:
        AppendJson(out, shown);
        out += '\n';
        break;
    case OutputFormat::Json: AppendJsonArrayElement(out, shown); break;
    case OutputFormat::Csv:
        if (!result.ok()) break;
        if (fields != nullptr) {
            AppendCsvRow(out, result, *fields); // its columns are the fields
        } else {
            AppendCsvRecord(out, result);
        }
        break;
    }
}

} // namespace riffmeta::host
