// The derived fields: their functions and their table.
#include "derived.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "property_names.h"

namespace riffmeta::host {
namespace {

// WAVE format tags by name. Tags are those registered for the WAVE format
// (and the extensible subformats, whose GUID begins with the tag).
struct FormatTag {
    uint16_t tag;
    std::string_view name;
};
constexpr FormatTag kFormatTags[] = {
    {0x0001, "PCM"},
    {0x0002, "MS ADPCM"},
    {0x0003, "IEEE float"},
    {0x0006, "A-law"},
    {0x0007, "\xC2\xB5-law"}, // µ-law
    {0x0011, "IMA ADPCM"},
    {0x0022, "TrueSpeech"},
    {0x0031, "GSM 6.10"},
    {0x0050, "MPEG audio"},
    {0x0055, "MP3"},
    {0x00FF, "AAC"},
    {0x0160, "WMA 1"},
    {0x0161, "WMA 2"},
    {0x0162, "WMA Pro"},
    {0x0163, "WMA Lossless"},
    {0x2000, "AC-3"},
    {0x2001, "DTS"},
    {0xF1AC, "FLAC"},
    {0xFFFE, "Extensible"},
};
constexpr uint16_t kExtensible = 0xFFFE;

// The format that decides what the samples are: an extensible format's
// subformat, else the tag itself. An extensible format without a standard
// subformat GUID stays 0xFFFE.
std::optional<uint64_t> EffectiveTag(const PlaceValues& values)
{
    std::optional<uint64_t> tag = values.Integer(SO_PROPERTY_FORMAT_TAG);
    if (tag == kExtensible) {
        if (std::optional<uint64_t> sub = values.Integer(SO_PROPERTY_SUBFORMAT_TAG)) return sub;
    }
    return tag;
}

// Formats whose every block holds block_align bytes of samples, uncompressed:
// their frames are the data's blocks.
bool IsPcmLike(uint64_t tag) { return tag == 0x0001 || tag == 0x0003 || tag == 0x0006 || tag == 0x0007; }

std::optional<Property> Codec(const PlaceValues& values)
{
    std::optional<uint64_t> tag = EffectiveTag(values);
    if (!tag) return std::nullopt;
    return DerivedText(FormatTagName(static_cast<uint32_t>(*tag)));
}

// A fact chunk's count of an RF64 or BW64 form that its ds64 chunk holds.
constexpr uint64_t kCountInDs64 = 0xFFFFFFFFu;

// PCM-like: the data's blocks (a partial last block is no frame); any other
// format: the count its fact chunk states, or in an RF64 form the ds64
// chunk's when the fact chunk's says it is there (or there is none).
std::optional<Property> SampleFrames(const PlaceValues& values)
{
    std::optional<uint64_t> tag = EffectiveTag(values);
    if (!tag) return std::nullopt;
    if (IsPcmLike(*tag)) {
        std::optional<uint64_t> data = values.Integer(SO_PROPERTY_DATA_SIZE);
        std::optional<uint64_t> block = values.Integer(SO_PROPERTY_BLOCK_ALIGN);
        if (!data || !block || *block == 0) return std::nullopt;
        return DerivedInteger(*data / *block);
    }
    std::optional<uint64_t> fact = values.Integer(SO_PROPERTY_FACT_SAMPLES);
    if (!fact || *fact == kCountInDs64) {
        if (std::optional<uint64_t> ds64 = values.Integer(SO_PROPERTY_DS64_SAMPLE_COUNT)) return DerivedInteger(*ds64);
    }
    if (!fact) return std::nullopt;
    return DerivedInteger(*fact);
}

// Seconds: the sample frames over the rate; without a frame count (a
// compressed format with no fact chunk), the data's size over the byte rate
// that the format states.
std::optional<Property> Duration(const PlaceValues& values)
{
    std::optional<uint64_t> rate = values.Integer(SO_PROPERTY_SAMPLE_RATE);
    if (std::optional<uint64_t> frames = values.Integer(kPropertySampleFrames)) {
        if (!rate || *rate == 0) return std::nullopt;
        return DerivedDecimal(static_cast<double>(*frames) / static_cast<double>(*rate));
    }
    std::optional<uint64_t> tag = EffectiveTag(values);
    std::optional<uint64_t> data = values.Integer(SO_PROPERTY_DATA_SIZE);
    std::optional<uint64_t> byteRate = values.Integer(SO_PROPERTY_BYTE_RATE);
    if (!tag || IsPcmLike(*tag) || !data || !byteRate || *byteRate == 0) return std::nullopt;
    return DerivedDecimal(static_cast<double>(*data) / static_cast<double>(*byteRate));
}

// In order: a field may read the ones above it.
constexpr DerivedField kDerivedFields[] = {
    {kPropertyCodec, &Codec},
    {kPropertySampleFrames, &SampleFrames},
    {kPropertyDuration, &Duration},
};

bool SamePlace(PropertyPlace a, PropertyPlace b) { return a.scope == b.scope && a.stream == b.stream; }

// The Broadcast Wave loudness values: the module gives the 16 bits as
// stored, a signed number of hundredths (of LUFS, LU or dBTP).
bool IsLoudness(uint32_t number)
{
    return number >= SO_PROPERTY_LOUDNESS_VALUE && number <= SO_PROPERTY_MAX_SHORT_TERM_LOUDNESS;
}

// A stored value the host shows in other units, in place: a loudness value
// as its decimal.
void ConvertStored(Property& property)
{
    if (property.kind != PropertyKind::Number || !IsLoudness(property.number)) return;
    int16_t hundredths = static_cast<int16_t>(static_cast<uint16_t>(property.value));
    property.kind = PropertyKind::Decimal;
    property.decimal = hundredths / 100.0;
    property.value = 0;
}

} // namespace

const Property* PlaceValues::Find(uint32_t number, PropertyKind kind) const
{
    for (const Property& property : properties_)
        if (property.number == number && property.kind == kind && SamePlace(property.place, place_)) return &property;
    return nullptr;
}

std::optional<uint64_t> PlaceValues::Integer(uint32_t number) const
{
    const Property* found = Find(number, PropertyKind::Number);
    return found ? std::optional<uint64_t>(found->value) : std::nullopt;
}

std::optional<double> PlaceValues::Decimal(uint32_t number) const
{
    const Property* found = Find(number, PropertyKind::Decimal);
    return found ? std::optional<double>(found->decimal) : std::nullopt;
}

std::optional<std::string_view> PlaceValues::Text(uint32_t number) const
{
    const Property* found = Find(number, PropertyKind::Text);
    return found ? std::optional<std::string_view>(found->text) : std::nullopt;
}

Property DerivedInteger(uint64_t value)
{
    Property property;
    property.kind = PropertyKind::Number;
    property.value = value;
    return property;
}

Property DerivedDecimal(double value)
{
    Property property;
    property.kind = PropertyKind::Decimal;
    property.decimal = value;
    return property;
}

Property DerivedText(std::string text)
{
    Property property;
    property.kind = PropertyKind::Text;
    property.text = std::move(text);
    property.charSet = SO_CHARSET_DEFAULT;
    property.encoding = "UTF-8";
    return property;
}

std::span<const DerivedField> DerivedFields() { return kDerivedFields; }

std::string FormatTagName(uint32_t tag)
{
    for (const FormatTag& known : kFormatTags)
        if (known.tag == tag) return std::string(known.name);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", tag);
    return hex;
}

void AddDerivedProperties(const Identification& id, std::vector<Property>& properties, uint64_t& dropped)
{
    for (Property& property : properties) ConvertStored(property);
    // The places in the order they first occur, and where each one ends.
    std::vector<std::pair<PropertyPlace, size_t>> places;
    for (size_t i = 0; i < properties.size(); ++i) {
        auto known = std::find_if(places.begin(), places.end(),
                                  [&](const auto& place) { return SamePlace(place.first, properties[i].place); });
        if (known == places.end()) {
            places.emplace_back(properties[i].place, i + 1);
        } else {
            known->second = i + 1;
        }
    }
    // Last place first, so that the earlier ends stay where they are.
    std::sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [place, end] : places) {
        size_t at = end;
        for (const DerivedField& field : kDerivedFields) {
            std::optional<Property> value =
                field.derive(PlaceValues(std::span<const Property>(properties.data(), at), place, id));
            if (!value) continue;
            if (properties.size() >= kMaxProperties) {
                ++dropped;
                continue;
            }
            value->number = field.number;
            value->place = place;
            properties.insert(properties.begin() + static_cast<ptrdiff_t>(at), std::move(*value));
            ++at;
        }
    }
}

} // namespace riffmeta::host
