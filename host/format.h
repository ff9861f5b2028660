// The tool's output formats behind one interface, and the table of them
// that the command line reads. A format renders each result on a worker
// and frames the rendered pieces, in input order, on the writing thread.
// A new format is a file format_NAME.cpp with a class of this interface,
// its factory declared below and a row of Formats() in format.cpp: the
// options, --help, the exclusions and --fields follow from the row.
#ifndef RIFFMETA_HOST_FORMAT_H
#define RIFFMETA_HOST_FORMAT_H

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "fd_writer.h"
#include "fields.h"
#include "reader.h"

namespace riffmeta::host {

class Format {
public:
    virtual ~Format() = default;

    // Whether the reader must keep the module's calls for it.
    virtual bool keepsTrace() const { return false; }
    // Before the first file.
    virtual void Begin(DescriptorWriter&) {}
    // One file's output, appended to `out`: on a worker, several at once.
    // A failure's error line is not the format's (RenderFile writes it).
    virtual void Render(const FileResult& result, std::string& out) const = 0;
    // Rendered output (whole files, any number) in input order.
    virtual void Frame(std::string_view rendered, DescriptorWriter& out) { out.Write(rendered); }
    // After the last file. Returns 0, or the errno of why what the format
    // held could not all be written.
    virtual int End(DescriptorWriter&) { return 0; }
};

// What a worker writes for one file: its error line (a failure) to `err`,
// and what `format` shows of it to `out`.
void RenderFile(const Format& format, const FileResult& result, std::string& out, std::string& err);

// How a format takes --fields.
enum class FieldsUse {
    Filtered, // it shows the properties that the fields keep (FilterFields)
    Own,      // its factory takes the fields (CSV: they are its columns)
    Refused,  // --fields does not apply
};

struct FormatChoice {
    // "json" is --json; empty for the default. A whole literal: getopt reads
    // it as a C string.
    std::string_view option;
    std::string_view help;   // its line in --help
    FieldsUse fields;
    std::unique_ptr<Format> (*make)(const FieldFilter* fields);
};

// Every format, the default (readable) first.
std::span<const FormatChoice> Formats();
// `choice` made with `fields` (null: none given), applied as it takes them.
std::unique_ptr<Format> MakeFormat(const FormatChoice& choice, const FieldFilter* fields);

// The formats (one file each).
std::unique_ptr<Format> MakeReadableFormat(const FieldFilter*);
std::unique_ptr<Format> MakeJsonFormat(const FieldFilter*);
std::unique_ptr<Format> MakeJsonlFormat(const FieldFilter*);
std::unique_ptr<Format> MakeCsvFormat(const FieldFilter* fields);
std::unique_ptr<Format> MakeTraceFormat(const FieldFilter*);
// `inner` showing only the properties that `fields` keeps, each in the
// place it had among all of them (format_fields.cpp).
std::unique_ptr<Format> FilterFields(std::unique_ptr<Format> inner, const FieldFilter& fields);

} // namespace riffmeta::host

#endif
