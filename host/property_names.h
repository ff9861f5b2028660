// The host's stable names for the property numbers the module emits and for
// its character sets: the names of the readable and the JSON output.
#ifndef RIFFMETA_HOST_PROPERTY_NAMES_H
#define RIFFMETA_HOST_PROPERTY_NAMES_H

#include <cstdint>
#include <span>
#include <string_view>

namespace riffmeta::host {

// The stable name of a property number ("title" for 187), or an empty view
// for a number the host does not know.
std::string_view PropertyName(uint32_t number);
// "default", "jis", "unicode", or an empty view for another code.
std::string_view CharSetName(uint32_t charSet);

struct PropertyNameRow {
    uint32_t number;
    std::string_view name;
};
// All known numbers with their names, in number order.
std::span<const PropertyNameRow> PropertyNames();

// Whether a property describes one stream of an AVI file (its format or its
// name) rather than the file.
bool IsStreamProperty(uint32_t number);

} // namespace riffmeta::host

#endif
