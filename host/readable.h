// The tool's text forms: the readable block of a file and the error line.
// Every control character is escaped, so that nothing a file holds reaches
// a terminal as a command.
#ifndef RIFFMETA_HOST_READABLE_H
#define RIFFMETA_HOST_READABLE_H

#include <string>
#include <string_view>

#include "reader.h"

namespace riffmeta::host {

// `text` with valid UTF-8 kept, except controls (C0, DEL, C1), the
// bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066
// to U+2069), the line and paragraph separators (U+2028, U+2029),
// backslashes, and invalid bytes, which become \n, \t, \\, \u{..} (the
// code in hexadecimal: \u{9B}, \u{202E}) or \x.. escapes.
std::string Printable(std::string_view text);
void AppendPrintable(std::string& out, std::string_view text);

// The readable block of one read file, ending with a blank line.
std::string FormatReadable(const FileResult& result);
void AppendReadable(std::string& out, const FileResult& result);
// The error line for standard error: "riffmeta: PATH: REASON".
std::string FormatError(const FileResult& result);

} // namespace riffmeta::host

#endif
