// The tree that the serializer's bytes are held against.
#include "json_oracle.h"

#include <cstdio>

#include "identify.h"
#include "property_names.h"

namespace riffmeta::host::test {

// The keys of an ordered_json dump in the order they were first assigned, and the tests compare
// that dump byte for byte with the serializer's output. Moving an assignment here therefore
// changes the expected bytes.
nlohmann::ordered_json ToJson(const FileResult& result)
{
    nlohmann::ordered_json file;
    file["path"] = result.path;
    try {
        (void)nlohmann::json(result.path).dump(); // strict: throws on invalid UTF-8
    } catch (const nlohmann::json::type_error&) {
        // Only a path that is not valid UTF-8 gets this key, since dumping replaces its bad bytes
        // and loses them. Each byte becomes two lowercase digits, so "a\xFF" gives "61ff";
        // unsigned char keeps bytes from 0x80 up from being sign-extended.
        std::string hex;
        for (unsigned char byte : result.path) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", byte);
            hex += digits;
        }
        file["path_bytes"] = hex;
    }
    file["ok"] = result.ok();
    file["error"] = result.ok() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(result.error);
    file["error_kind"] = result.ok() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(result.errorKind);
    if (result.identification) {
        const Identification& id = *result.identification;
        file["type"] = FileTypeKey(id.fileType);
        file["file_type"] = id.fileType;
        file["type_name"] =
            result.typeName.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(result.typeName);
        file["size"] = id.fileSize;
        file["declared_size"] = id.declaredSize;
        file["truncated"] = id.truncated;
    } else {
        // Without an identification the keys stay, as null, but truncated is false and a size that
        // is known is still written.
        file["type"] = nullptr;
        file["file_type"] = nullptr;
        file["type_name"] = nullptr;
        file["size"] = result.size ? nlohmann::ordered_json(*result.size) : nlohmann::ordered_json(nullptr);
        file["declared_size"] = nullptr;
        file["truncated"] = false;
    }
    // Made an array explicitly, so that a file without properties dumps as [] and not null.
    nlohmann::ordered_json properties = nlohmann::ordered_json::array();
    for (const Property& property : result.properties) {
        nlohmann::ordered_json entry;
        entry["number"] = property.number;
        const PropertyNameRow* row = PropertyRow(property.number);
        entry["name"] = row == nullptr ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(row->name);
        // Outside the extended set the key is absent; within it, a number without a row has a null
        // source.
        if (result.extended)
            entry["source"] = row == nullptr ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(row->source);
        if (property.kind == PropertyKind::Number) {
            entry["value"] = property.value;
        } else if (property.kind == PropertyKind::Decimal) {
            entry["value"] = property.decimal;
        } else {
            entry["value"] = property.text;
            std::string_view set = CharSetName(property.charSet);
            // A set without a name is written as its number, in decimal: 0x12345678 would give
            // 305419896.
            entry["charset"] = set.empty() ? nlohmann::ordered_json(property.charSet) : nlohmann::ordered_json(set);
            entry["encoding"] = property.encoding;
            entry["lossy"] = property.lossy;
            entry["clipped"] = property.clipped;
            entry["cut"] = property.cut;
        }
        entry["scope"] = PropertyScopeKey(property.place.scope);
        // Null keeps a property of no stream apart from one of stream 0.
        entry["stream"] = property.place.scope == PropertyScope::Stream ? nlohmann::ordered_json(property.place.stream)
                                                                        : nlohmann::ordered_json(nullptr);
        properties.push_back(std::move(entry));
    }
    file["properties"] = std::move(properties);
    file["properties_dropped"] = result.propertiesDropped;
    file["notes"] = result.notes;
    return file;
}

std::vector<nlohmann::json> BaseProperties(const nlohmann::json& file)
{
    std::vector<nlohmann::json> base;
    // The file object must already have its "properties" key, as operator[] on a const object does
    // not add one.
    for (const nlohmann::json& property : file["properties"])
        if (property["number"].get<uint32_t>() < SO_PROPERTY_EXTENDED_FIRST) base.push_back(property);
    return base;
}

std::string DumpJson(const nlohmann::ordered_json& value, int indent)
{
    return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace riffmeta::host::test
