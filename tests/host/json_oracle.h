// The oracle of the JSON serializer: the same schema built as a
// nlohmann-json tree and dumped by that library.
#ifndef RIFFMETA_TESTS_HOST_JSON_ORACLE_H
#define RIFFMETA_TESTS_HOST_JSON_ORACLE_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "reader.h"

namespace riffmeta::host::test {

// One object per file, keys in the schema's order.
nlohmann::ordered_json ToJson(const FileResult& result);
// Dumped as the tool writes JSON: invalid UTF-8 replaced by U+FFFD.
std::string DumpJson(const nlohmann::ordered_json& value, int indent = -1);
// A file object's properties of the module's base set, in their order:
// those a test of something else looks at, whatever the extended set adds.
std::vector<nlohmann::json> BaseProperties(const nlohmann::json& file);

} // namespace riffmeta::host::test

#endif
