// The one JSON serializer of a FileResult (schema in host/README.md), for
// --jsonl (compact, one object a line) and --json (an array of indented
// objects). Written straight into the output text, with its own escaper,
// in the layout nlohmann-json gives: the tests hold its bytes against that
// library's tree.
#ifndef RIFFMETA_HOST_JSON_H
#define RIFFMETA_HOST_JSON_H

#include <string>
#include <string_view>

#include "reader.h"

namespace riffmeta::host {

// One object: compact with indent -1, else one member or element a line
// (the --json array's elements, format_json.cpp, with indent 2).
void AppendJson(std::string& out, const FileResult& result, int indent = -1);
// `text` as a JSON string, quotes included: '"', '\\' and the C0 controls
// escaped (\b \f \n \r \t, else \u00xx), everything else as it is, except
// invalid UTF-8 (only possible in paths), of which each maximal ill-formed
// subpart becomes one U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

} // namespace riffmeta::host

#endif
