// The host's stable names for the property numbers the module emits and for
// its character sets: the names of the readable and the JSON output.
#ifndef RIFFMETA_HOST_PROPERTY_NAMES_H
#define RIFFMETA_HOST_PROPERTY_NAMES_H

#include <cstdint>
#include <span>
#include <string_view>

#include <riffmeta/riffmeta.h>

namespace riffmeta::host {

// The stable name of a property number ("title" for 187), or an empty view
// for a number the host does not know.
std::string_view PropertyName(uint32_t number);
// "default", "jis", "unicode", or an empty view for another code.
std::string_view CharSetName(uint32_t charSet);

// What a property's value is: the module emits each number with one kind.
enum class PropertyValue : uint8_t { kText, kInteger };
inline constexpr PropertyValue kText = PropertyValue::kText;
inline constexpr PropertyValue kInteger = PropertyValue::kInteger;
// Whether a property describes one stream of an AVI file (its format or its
// name) rather than the file.
inline constexpr bool kStream = true;

// One property the host names: the module's number, the stable name (the
// JSON's "name", the readable form, --fields, the CSV and Python columns:
// the lower-case spelling of its SO_PROPERTY_ name), its value's kind, and
// whether it belongs to a stream. The C interface exports this table
// (riffmeta_property_at), and Python reads it from there. A new property is
// one row here, in number order; an extended one (SO_PROPERTY_EXTENDED_FIRST
// and above) likewise, after the base ones.
struct PropertyNameRow {
    uint32_t number;
    std::string_view name;
    PropertyValue value = kText;
    bool stream = false;
};
// All known numbers, in number order; a constant, so that tables derived
// from it (the JSON's fixed pieces) cost nothing to make.
inline constexpr PropertyNameRow kPropertyNames[] = {
    {SO_PROPERTY_ARTIST, "artist", kText},
    {SO_PROPERTY_COMMENTS, "comments", kText},
    {SO_PROPERTY_COPYRIGHT, "copyright", kText},
    {SO_PROPERTY_CREATION_DATE, "creation_date", kText},
    {SO_PROPERTY_STREAM_NAME, "stream_name", kText, kStream},
    {SO_PROPERTY_GENRE, "genre", kText},
    {SO_PROPERTY_MAKER_NOTE, "maker_note", kText},
    {SO_PROPERTY_MODEL, "model", kText},
    {SO_PROPERTY_TITLE, "title", kText},
    {SO_PROPERTY_PRODUCT, "product", kText},
    {SO_PROPERTY_SOURCE, "source", kText},
    {SO_PROPERTY_SOFTWARE, "software", kText},
    {SO_PROPERTY_FRAME_WIDTH, "frame_width", kInteger, kStream},
    {SO_PROPERTY_FRAME_HEIGHT, "frame_height", kInteger, kStream},
    {SO_PROPERTY_KEYWORDS, "keywords", kText},
    {SO_PROPERTY_RELATED_IMAGE, "related_image", kText},
    {SO_PROPERTY_RECORDING_TIME, "recording_time", kText},
    {SO_PROPERTY_MAKER, "maker", kText},
    {SO_PROPERTY_ARCHIVAL_LOCATION, "archival_location", kText},
    {SO_PROPERTY_COMMISSIONED, "commissioned", kText},
    {SO_PROPERTY_CROPPED, "cropped", kText},
    {SO_PROPERTY_DIMENSIONS, "dimensions", kText},
    {SO_PROPERTY_DOTS_PER_INCH, "dots_per_inch", kText},
    {SO_PROPERTY_ENGINEER, "engineer", kText},
    {SO_PROPERTY_LIGHTNESS, "lightness", kText},
    {SO_PROPERTY_MEDIUM, "medium", kText},
    {SO_PROPERTY_PALETTE, "palette", kText},
    {SO_PROPERTY_SUBJECT, "subject", kText},
    {SO_PROPERTY_SHARPNESS, "sharpness", kText},
    {SO_PROPERTY_SOURCE_FORM, "source_form", kText},
    {SO_PROPERTY_TECHNICIAN, "technician", kText},
    {SO_PROPERTY_CHANNELS, "channels", kInteger, kStream},
    {SO_PROPERTY_SAMPLE_RATE, "sample_rate", kInteger, kStream},
};

inline constexpr std::span<const PropertyNameRow> PropertyNames() { return kPropertyNames; }

// The row of a property number, or null for a number the host does not know.
const PropertyNameRow* PropertyRow(uint32_t number);
// Whether a property describes one stream of an AVI file (the row's `stream`).
bool IsStreamProperty(uint32_t number);

} // namespace riffmeta::host

#endif
