// The name tables: property numbers and character sets.
#include "property_names.h"

#include <algorithm>
#include <iterator>

#include <riffmeta/riffmeta.h>

namespace riffmeta::host {
namespace {

// In number order, for the binary search.
constexpr PropertyNameRow kPropertyNames[] = {
    {PropertyArtist, "artist"},
    {PropertyComments, "comments"},
    {PropertyCopyright, "copyright"},
    {PropertyCreationDate, "creation_date"},
    {PropertyStreamName, "stream_name"},
    {PropertyGenre, "genre"},
    {PropertyMakerNote, "maker_note"},
    {PropertyModel, "model"},
    {PropertyTitle, "title"},
    {PropertyProduct, "product"},
    {PropertySource, "source"},
    {PropertySoftware, "software"},
    {PropertyFrameWidth, "frame_width"},
    {PropertyFrameHeight, "frame_height"},
    {PropertyKeywords, "keywords"},
    {PropertyRelatedImage, "related_image"},
    {PropertyRecordingTime, "recording_time"},
    {PropertyMaker, "maker"},
    {PropertyArchivalLocation, "archival_location"},
    {PropertyCommissioned, "commissioned"},
    {PropertyCropped, "cropped"},
    {PropertyDimensions, "dimensions"},
    {PropertyDotsPerInch, "dots_per_inch"},
    {PropertyEngineer, "engineer"},
    {PropertyLightness, "lightness"},
    {PropertyMedium, "medium"},
    {PropertyPalette, "palette"},
    {PropertySubject, "subject"},
    {PropertySharpness, "sharpness"},
    {PropertySourceForm, "source_form"},
    {PropertyTechnician, "technician"},
    {PropertyChannels, "channels"},
    {PropertySampleRate, "sample_rate"},
};
static_assert(std::size(kPropertyNames) == 33);

} // namespace

std::string_view PropertyName(uint32_t number)
{
    auto row = std::lower_bound(std::begin(kPropertyNames), std::end(kPropertyNames), number,
                                [](const PropertyNameRow& r, uint32_t n) { return r.number < n; });
    return row != std::end(kPropertyNames) && row->number == number ? row->name : std::string_view{};
}

std::span<const PropertyNameRow> PropertyNames() { return kPropertyNames; }

std::string_view CharSetName(uint32_t charSet)
{
    switch (charSet) {
    case CharSetDefault: return "default";
    case CharSetJis: return "jis";
    case CharSetUnicode: return "unicode";
    default: return {};
    }
}

bool IsStreamProperty(uint32_t number)
{
    return number == PropertyStreamName || number == PropertyFrameWidth || number == PropertyFrameHeight ||
           number == PropertyChannels || number == PropertySampleRate;
}

} // namespace riffmeta::host
