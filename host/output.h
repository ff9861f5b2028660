// The tool's output formats. The readable form escapes every control
// character, so that nothing a file holds reaches a terminal as a command.
// JSON (schema in host/README.md) is written straight into the output text,
// in the layout nlohmann-json gives; any string with a byte that needs
// escaping is escaped by nlohmann-json.
#ifndef RIFFMETA_HOST_OUTPUT_H
#define RIFFMETA_HOST_OUTPUT_H

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "reader.h"

namespace riffmeta::host {

// `text` with valid UTF-8 kept, except controls (C0, DEL, C1), backslashes,
// and invalid bytes, which become \n, \t, \\ or \x.. escapes.
std::string Printable(std::string_view text);
void AppendPrintable(std::string& out, std::string_view text);

// The readable block of one read file, ending with a blank line.
std::string FormatReadable(const FileResult& result);
void AppendReadable(std::string& out, const FileResult& result);
// One JSON object per file, as a tree: the reference that AppendJson
// matches byte for byte.
nlohmann::ordered_json ToJson(const FileResult& result);
// Serialises with invalid UTF-8 (only possible in paths) replaced by U+FFFD.
std::string DumpJson(const nlohmann::ordered_json& value, int indent = -1);
// Appends what DumpJson(ToJson(result), indent) gives, without the tree.
void AppendJson(std::string& out, const FileResult& result, int indent = -1);
// The raw routine calls of one file, after a line "== path".
std::string FormatTrace(const FileResult& result);
// The error line for standard error: "riffmeta: PATH: REASON".
std::string FormatError(const FileResult& result);

enum class OutputFormat { Readable, Json, Jsonl, Trace };

// What the tool writes for one file: its output appended to `out` (nothing
// for a failure in the readable and trace forms) and its error line to
// `err`. In the Json form each object begins with ",\n": whoever writes the
// document drops the first comma.
void RenderResult(OutputFormat format, const FileResult& result, std::string& out, std::string& err);

} // namespace riffmeta::host

#endif
