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
    const std::optional<uint64_t> tag = values.Integer(SO_PROPERTY_FORMAT_TAG);
    if (!tag.has_value()) return std::nullopt;
    if (*tag == kExtensible) {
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

// ---- AVI: from the headers' raw values -------------------------------------

// Rates and durations that no recording has: a header of such values is
// damaged or unset (0xFFFFFFFF fields), and gives none. A frame a week to
// ten million a second; up to about 31 years.
constexpr double kSlowestRate = 1.0 / (7 * 24 * 3600);
constexpr double kFastestRate = 1e7;
constexpr double kLongestSeconds = 1e9;

std::optional<Property> SensibleRate(double perSecond)
{
    if (!(perSecond >= kSlowestRate && perSecond <= kFastestRate)) return std::nullopt;
    return DerivedDecimal(perSecond);
}
std::optional<Property> SensibleSeconds(double seconds)
{
    if (!(seconds >= 0 && seconds <= kLongestSeconds)) return std::nullopt;
    return DerivedDecimal(seconds);
}

bool IsMainHeader(const PlaceValues& values) { return values.place().scope == PropertyScope::MainHeader; }
bool IsStream(const PlaceValues& values) { return values.place().scope == PropertyScope::Stream; }

// A stream's units per second, rate / scale; none for a zero divisor.
std::optional<double> StreamRate(const PlaceValues& values)
{
    std::optional<uint64_t> scale = values.Integer(SO_PROPERTY_AVI_STREAM_SCALE);
    std::optional<uint64_t> rate = values.Integer(SO_PROPERTY_AVI_STREAM_RATE);
    if (!scale || !rate || *scale == 0 || *rate == 0) return std::nullopt;
    return static_cast<double>(*rate) / static_cast<double>(*scale);
}

// The main header's: 10^6 / its microseconds per frame. A stream's: its
// rate / scale (for an audio stream, its blocks or samples per second).
std::optional<Property> FrameRate(const PlaceValues& values)
{
    if (IsMainHeader(values)) {
        std::optional<uint64_t> micros = values.Integer(SO_PROPERTY_AVI_MICROSECONDS_PER_FRAME);
        if (!micros || *micros == 0) return std::nullopt;
        return SensibleRate(1e6 / static_cast<double>(*micros));
    }
    if (!IsStream(values)) return std::nullopt;
    std::optional<double> rate = StreamRate(values);
    return rate ? SensibleRate(*rate) : std::nullopt;
}

// The OpenDML header's count covers every RIFF form of a file over 1 GB;
// the main header's only the first.
std::optional<Property> TotalFrames(const PlaceValues& values)
{
    if (!IsMainHeader(values)) return std::nullopt;
    std::optional<uint64_t> frames = values.Integer(SO_PROPERTY_AVI_ODML_TOTAL_FRAMES);
    if (!frames) frames = values.Integer(SO_PROPERTY_AVI_TOTAL_FRAMES);
    if (!frames) return std::nullopt;
    return DerivedInteger(*frames);
}

std::optional<Property> StreamCount(const PlaceValues& values)
{
    if (!IsMainHeader(values)) return std::nullopt;
    std::optional<uint64_t> count = values.Integer(SO_PROPERTY_AVI_STREAM_COUNT);
    if (!count) return std::nullopt;
    return DerivedInteger(*count);
}

// The main header's: total frames times the time per frame. A stream's:
// its length in units over its units per second.
std::optional<Property> AviDuration(const PlaceValues& values)
{
    if (IsMainHeader(values)) {
        std::optional<uint64_t> frames = values.Integer(kPropertyTotalFrames);
        std::optional<uint64_t> micros = values.Integer(SO_PROPERTY_AVI_MICROSECONDS_PER_FRAME);
        if (!frames || !micros || *micros == 0 || !FrameRate(values)) return std::nullopt;
        return SensibleSeconds(static_cast<double>(*frames) * static_cast<double>(*micros) / 1e6);
    }
    if (!IsStream(values)) return std::nullopt;
    std::optional<uint64_t> length = values.Integer(SO_PROPERTY_AVI_STREAM_LENGTH);
    std::optional<double> rate = StreamRate(values);
    if (!length || !rate || !SensibleRate(*rate)) return std::nullopt;
    return SensibleSeconds(static_cast<double>(*length) / *rate);
}

constexpr uint32_t kTypeVideo = 0x76696473; // "vids"
constexpr uint32_t kTypeAudio = 0x61756473; // "auds"

std::optional<Property> StreamType(const PlaceValues& values)
{
    std::optional<uint64_t> type = values.Integer(SO_PROPERTY_AVI_STREAM_TYPE);
    if (!type || !IsStream(values)) return std::nullopt;
    return DerivedText(StreamTypeName(static_cast<uint32_t>(*type)));
}

// A video stream's compression code (its stream header's handler when its
// format has none); an audio stream's format tag by name.
std::optional<Property> StreamCodec(const PlaceValues& values)
{
    std::optional<uint64_t> type = values.Integer(SO_PROPERTY_AVI_STREAM_TYPE);
    if (!type || !IsStream(values)) return std::nullopt;
    if (*type == kTypeVideo) {
        std::optional<uint64_t> code = values.Integer(SO_PROPERTY_AVI_VIDEO_COMPRESSION);
        if (code) return DerivedText(VideoCompressionName(static_cast<uint32_t>(*code)));
        code = values.Integer(SO_PROPERTY_AVI_STREAM_HANDLER);
        if (code && *code != 0) return DerivedText(FourCcName(static_cast<uint32_t>(*code)));
        return std::nullopt;
    }
    if (*type == kTypeAudio) {
        std::optional<uint64_t> tag = values.Integer(SO_PROPERTY_AVI_AUDIO_FORMAT_TAG);
        if (tag) return DerivedText(FormatTagName(static_cast<uint32_t>(*tag)));
    }
    return std::nullopt;
}

std::optional<Property> StreamBits(const PlaceValues& values)
{
    if (!IsStream(values)) return std::nullopt;
    std::optional<uint64_t> bits = values.Integer(SO_PROPERTY_AVI_VIDEO_BIT_COUNT);
    if (!bits) bits = values.Integer(SO_PROPERTY_AVI_AUDIO_BITS_PER_SAMPLE);
    if (!bits) return std::nullopt;
    return DerivedInteger(*bits);
}

std::optional<Property> DateTimeOriginal(const PlaceValues& values)
{
    std::optional<std::string_view> text = values.Text(SO_PROPERTY_AVI_DATE_TIME);
    if (!text) return std::nullopt;
    std::string date = RecordingDate(*text);
    if (date.empty()) return std::nullopt;
    return DerivedText(std::move(date));
}

// In order: a field may read the ones above it.
constexpr DerivedField kDerivedFields[] = {
    {kPropertyCodec, &Codec},
    {kPropertySampleFrames, &SampleFrames},
    {kPropertyDuration, &Duration},
    {kPropertyStreamType, &StreamType},
    {kPropertyStreamCodec, &StreamCodec},
    {kPropertyStreamBits, &StreamBits},
    {kPropertyStreamCount, &StreamCount},
    {kPropertyFrameRate, &FrameRate},
    {kPropertyTotalFrames, &TotalFrames},
    {kPropertyDuration, &AviDuration}, // a WAVE place has none of its values
    {kPropertyDateTimeOriginal, &DateTimeOriginal},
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

std::string FourCcName(uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char byte = static_cast<char>((code >> shift) & 0xFF);
        if (byte < 0x20 || byte > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", code);
            return hex;
        }
        text += byte;
    }
    return text;
}

std::string VideoCompressionName(uint32_t code)
{
    // The bitmap header's numbered compressions, as codes read first byte
    // most significant (BI_RLE8 is stored 01 00 00 00).
    switch (code) {
    case 0x00000000: return "RGB";
    case 0x01000000: return "RLE8";
    case 0x02000000: return "RLE4";
    case 0x03000000: return "BITFIELDS";
    default: return FourCcName(code);
    }
}

std::string StreamTypeName(uint32_t code)
{
    switch (code) {
    case 0x76696473: return "video"; // vids
    case 0x61756473: return "audio"; // auds
    case 0x74787473: return "text";  // txts
    case 0x6D696473: return "midi";  // mids
    default: return FourCcName(code);
    }
}

std::string RecordingDate(std::string_view text)
{
    // Cameras end the text with a line end (and NULs, which the module drops).
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\0'))
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    std::string copy(text);
    // The C library's date form, "Fri May 17 13:45:10 2024", in any case.
    char weekday[4], month[4];
    unsigned day, hour, minute, second, year;
    int used = 0;
    if (std::sscanf(copy.c_str(), "%3s %3s %u %u:%u:%u %u%n", weekday, month, &day, &hour, &minute, &second, &year,
                    &used) == 7 &&
        static_cast<size_t>(used) == copy.size()) {
        static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                       "jul", "aug", "sep", "oct", "nov", "dec"};
        std::string lower;
        for (char c : std::string_view(month)) lower += static_cast<char>(c | 0x20);
        for (unsigned m = 0; m < 12; ++m) {
            if (kMonths[m] != lower) continue;
            if (day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || year > 9999) break;
            char iso[32];
            std::snprintf(iso, sizeof iso, "%04u-%02u-%02u %02u:%02u:%02u", year, m + 1, day, hour, minute, second);
            return iso;
        }
    }
    // Exif's "2024:05:17 13:45:10": its date with dashes.
    if (copy.size() >= 10 && copy[4] == ':' && copy[7] == ':') {
        copy[4] = '-';
        copy[7] = '-';
    }
    return copy;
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
