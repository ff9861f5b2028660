// The name tables: property numbers and character sets.
#include "property_names.h"

#include <algorithm>
#include <array>
#include <iterator>

#include <riffmeta/riffmeta.h>

namespace riffmeta::host {
namespace {

// In number order, for the binary search.
constexpr PropertyNameRow kPropertyNames[] = {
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
static_assert(std::size(kPropertyNames) == 33);

static_assert(std::is_sorted(std::begin(kPropertyNames), std::end(kPropertyNames),
                             [](const PropertyNameRow& a, const PropertyNameRow& b) { return a.number < b.number; }));

// The numbers span a few dozen values: one slot each, asked once a property.
constexpr uint32_t kFirstNumber = kPropertyNames[0].number;
constexpr uint32_t kLastNumber = kPropertyNames[std::size(kPropertyNames) - 1].number;
constexpr auto kNameByNumber = [] {
    std::array<std::string_view, kLastNumber - kFirstNumber + 1> names{};
    for (const PropertyNameRow& row : kPropertyNames) names[row.number - kFirstNumber] = row.name;
    return names;
}();

} // namespace

std::string_view PropertyName(uint32_t number)
{
    return number - kFirstNumber < kNameByNumber.size() ? kNameByNumber[number - kFirstNumber] : std::string_view{};
}

std::span<const PropertyNameRow> PropertyNames() { return kPropertyNames; }

std::string_view CharSetName(uint32_t charSet)
{
    switch (charSet) {
    case SO_CHARSET_DEFAULT: return "default";
    case SO_CHARSET_JIS: return "jis";
    case SO_CHARSET_UNICODE: return "unicode";
    default: return {};
    }
}

bool IsStreamProperty(uint32_t number)
{
    return number == SO_PROPERTY_STREAM_NAME || number == SO_PROPERTY_FRAME_WIDTH ||
           number == SO_PROPERTY_FRAME_HEIGHT || number == SO_PROPERTY_CHANNELS || number == SO_PROPERTY_SAMPLE_RATE;
}

} // namespace riffmeta::host
