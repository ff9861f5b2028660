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

struct PropertyNameRow {
    uint32_t number;
    std::string_view name;
};
// All known numbers with their names, in number order; a constant, so
// that tables derived from it (the JSON's fixed pieces) cost nothing to make.
inline constexpr PropertyNameRow kPropertyNames[] = {
    {SO_PROPERTY_ARTIST, "artist"},
    {SO_PROPERTY_COMMENTS, "comments"},
    {SO_PROPERTY_COPYRIGHT, "copyright"},
    {SO_PROPERTY_CREATION_DATE, "creation_date"},
    {SO_PROPERTY_STREAM_NAME, "stream_name"},
    {SO_PROPERTY_GENRE, "genre"},
    {SO_PROPERTY_MAKER_NOTE, "maker_note"},
    {SO_PROPERTY_MODEL, "model"},
    {SO_PROPERTY_TITLE, "title"},
    {SO_PROPERTY_PRODUCT, "product"},
    {SO_PROPERTY_SOURCE, "source"},
    {SO_PROPERTY_SOFTWARE, "software"},
    {SO_PROPERTY_FRAME_WIDTH, "frame_width"},
    {SO_PROPERTY_FRAME_HEIGHT, "frame_height"},
    {SO_PROPERTY_KEYWORDS, "keywords"},
    {SO_PROPERTY_RELATED_IMAGE, "related_image"},
    {SO_PROPERTY_RECORDING_TIME, "recording_time"},
    {SO_PROPERTY_MAKER, "maker"},
    {SO_PROPERTY_ARCHIVAL_LOCATION, "archival_location"},
    {SO_PROPERTY_COMMISSIONED, "commissioned"},
    {SO_PROPERTY_CROPPED, "cropped"},
    {SO_PROPERTY_DIMENSIONS, "dimensions"},
    {SO_PROPERTY_DOTS_PER_INCH, "dots_per_inch"},
    {SO_PROPERTY_ENGINEER, "engineer"},
    {SO_PROPERTY_LIGHTNESS, "lightness"},
    {SO_PROPERTY_MEDIUM, "medium"},
    {SO_PROPERTY_PALETTE, "palette"},
    {SO_PROPERTY_SUBJECT, "subject"},
    {SO_PROPERTY_SHARPNESS, "sharpness"},
    {SO_PROPERTY_SOURCE_FORM, "source_form"},
    {SO_PROPERTY_TECHNICIAN, "technician"},
    {SO_PROPERTY_CHANNELS, "channels"},
    {SO_PROPERTY_SAMPLE_RATE, "sample_rate"},
};

inline constexpr std::span<const PropertyNameRow> PropertyNames() { return kPropertyNames; }

// Whether a property describes one stream of an AVI file (its format or its
// name) rather than the file.
bool IsStreamProperty(uint32_t number);

} // namespace riffmeta::host

#endif
