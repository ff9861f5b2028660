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

// What a property's value is: the module emits each number with one kind;
// a derived one (derived.cpp) may be a decimal number (JSON's 1.5, never an
// integer's spelling), as a duration is.
enum class PropertyValue : uint8_t { kText, kInteger, kDecimal };
inline constexpr PropertyValue kText = PropertyValue::kText;
inline constexpr PropertyValue kInteger = PropertyValue::kInteger;
inline constexpr PropertyValue kDecimal = PropertyValue::kDecimal;
// Whether a property describes one stream of an AVI file (its format or its
// name) rather than the file.
inline constexpr bool kStream = true;

// Where a property's value comes from (the JSON's "source"): the list or
// chunk that holds it, so that a name given by two of them (a title in
// INFO and in ID3) says which one each value is. One word, lower case.
inline constexpr std::string_view kFromInfo = "info"; // a LIST INFO entry
inline constexpr std::string_view kFromExif = "exif"; // a LIST exif entry
inline constexpr std::string_view kFromFmt = "fmt";   // a WAVE "fmt " chunk, or an AVI audio stream's strf (the same record)
inline constexpr std::string_view kFromFact = "fact"; // a WAVE "fact" chunk
inline constexpr std::string_view kFromData = "data"; // a WAVE "data" chunk's header
inline constexpr std::string_view kFromForm = "form"; // the form's header: its id at offset 0
inline constexpr std::string_view kFromDs64 = "ds64"; // an RF64 or BW64 form's ds64 chunk
inline constexpr std::string_view kFromAvi = "avi";   // the AVI header list: avih, a stream's strh, strf or strn
inline constexpr std::string_view kFromBext = "bext"; // a WAVE "bext" chunk (Broadcast Wave)
inline constexpr std::string_view kFromIxml = "ixml"; // a WAVE "iXML" chunk
inline constexpr std::string_view kFromId3 = "id3";   // an ID3v2 tag's frame, in an "id3 " or "ID3 " chunk
inline constexpr std::string_view kDerived = "derived"; // worked out by the host from other values (derived.cpp)

// Numbers of the properties the host derives (derived.cpp): the module never
// emits them. They lie above its extended range, in blocks as its are:
// 0x20000 to 0x200FF from the WAVE format and the container, 0x20300 to
// 0x203FF from the AVI headers.
inline constexpr uint32_t kDerivedFirst = 0x00020000u;
inline constexpr uint32_t kDerivedLast = 0x0002FFFFu;
// 0x20000 to 0x200FF: from the WAVE format and the container.
inline constexpr uint32_t kPropertyCodec = 0x00020001u;        // text: the format tag's (or subformat's) name
inline constexpr uint32_t kPropertySampleFrames = 0x00020002u; // integer: sample frames (per channel)
inline constexpr uint32_t kPropertyDuration = 0x00020003u;     // decimal: seconds
// 0x20300 to 0x203FF: from the AVI headers. (A duration, the main header's
// or a stream's, is kPropertyDuration.)
inline constexpr uint32_t kPropertyFrameRate = 0x00020300u;        // decimal: frames (a stream's units) per second
inline constexpr uint32_t kPropertyTotalFrames = 0x00020301u;      // integer: dmlh's count, else avih's
inline constexpr uint32_t kPropertyStreamCount = 0x00020302u;      // integer: the streams the main header declares
inline constexpr uint32_t kPropertyStreamType = 0x00020303u;       // text: video, audio, text, midi
inline constexpr uint32_t kPropertyStreamCodec = 0x00020304u;      // text: a video code ("MJPG"), an audio tag's name
inline constexpr uint32_t kPropertyStreamBits = 0x00020305u;       // integer: a video format's or an audio format's bits
inline constexpr uint32_t kPropertyDateTimeOriginal = 0x00020306u; // text: IDIT's date as YYYY-MM-DD HH:MM:SS

// One property the host names: the module's number (or a derived one), the
// stable name (the JSON's "name", the readable form, --fields, the CSV and
// Python columns: the lower-case spelling of its SO_PROPERTY_ name, or that
// spelling without its source's prefix: SO_PROPERTY_ID3_TITLE is "title"
// from "id3"), its
// value's kind, its source, and whether it belongs to a stream. The C
// interface exports this table (riffmeta_property_at), and Python reads it
// from there. A new property is one row here, in number order, in the
// block of its source: the base numbers, then the extended ones
// (SO_PROPERTY_EXTENDED_FIRST and above) block by block, then the derived.
// A name that an earlier row has already is allowed when the source
// differs: --fields, the CSV and Python columns call the later row
// "name@source" (FieldName).
struct PropertyNameRow {
    uint32_t number;
    std::string_view name;
    PropertyValue value = kText;
    std::string_view source;
    bool stream = false;
};
inline constexpr PropertyNameRow kPropertyNames[] = {
    {SO_PROPERTY_ARTIST, "artist", kText, kFromInfo},
    {SO_PROPERTY_COMMENTS, "comments", kText, kFromInfo},
    {SO_PROPERTY_COPYRIGHT, "copyright", kText, kFromInfo},
    {SO_PROPERTY_CREATION_DATE, "creation_date", kText, kFromInfo},
    {SO_PROPERTY_STREAM_NAME, "stream_name", kText, kFromAvi, kStream},
    {SO_PROPERTY_GENRE, "genre", kText, kFromInfo},
    {SO_PROPERTY_MAKER_NOTE, "maker_note", kText, kFromExif},
    {SO_PROPERTY_MODEL, "model", kText, kFromExif},
    {SO_PROPERTY_TITLE, "title", kText, kFromInfo},
    {SO_PROPERTY_PRODUCT, "product", kText, kFromInfo},
    {SO_PROPERTY_SOURCE, "source", kText, kFromInfo},
    {SO_PROPERTY_SOFTWARE, "software", kText, kFromInfo},
    {SO_PROPERTY_FRAME_WIDTH, "frame_width", kInteger, kFromAvi, kStream},
    {SO_PROPERTY_FRAME_HEIGHT, "frame_height", kInteger, kFromAvi, kStream},
    {SO_PROPERTY_KEYWORDS, "keywords", kText, kFromInfo},
    {SO_PROPERTY_RELATED_IMAGE, "related_image", kText, kFromExif},
    {SO_PROPERTY_RECORDING_TIME, "recording_time", kText, kFromExif},
    {SO_PROPERTY_MAKER, "maker", kText, kFromExif},
    {SO_PROPERTY_ARCHIVAL_LOCATION, "archival_location", kText, kFromInfo},
    {SO_PROPERTY_COMMISSIONED, "commissioned", kText, kFromInfo},
    {SO_PROPERTY_CROPPED, "cropped", kText, kFromInfo},
    {SO_PROPERTY_DIMENSIONS, "dimensions", kText, kFromInfo},
    {SO_PROPERTY_DOTS_PER_INCH, "dots_per_inch", kText, kFromInfo},
    {SO_PROPERTY_ENGINEER, "engineer", kText, kFromInfo},
    {SO_PROPERTY_LIGHTNESS, "lightness", kText, kFromInfo},
    {SO_PROPERTY_MEDIUM, "medium", kText, kFromInfo},
    {SO_PROPERTY_PALETTE, "palette", kText, kFromInfo},
    {SO_PROPERTY_SUBJECT, "subject", kText, kFromInfo},
    {SO_PROPERTY_SHARPNESS, "sharpness", kText, kFromInfo},
    {SO_PROPERTY_SOURCE_FORM, "source_form", kText, kFromInfo},
    {SO_PROPERTY_TECHNICIAN, "technician", kText, kFromInfo},
    {SO_PROPERTY_CHANNELS, "channels", kInteger, kFromFmt, kStream},
    {SO_PROPERTY_SAMPLE_RATE, "sample_rate", kInteger, kFromFmt, kStream},

    // Extended, 0x10000 to 0x100FF: the WAVE form's fmt, fact and data
    // chunks, and the container. (SO_PROPERTY_TEXT_CUT has no row: it is
    // its text's "cut".)
    {SO_PROPERTY_FORMAT_TAG, "format_tag", kInteger, kFromFmt},
    {SO_PROPERTY_BYTE_RATE, "byte_rate", kInteger, kFromFmt},
    {SO_PROPERTY_BLOCK_ALIGN, "block_align", kInteger, kFromFmt},
    {SO_PROPERTY_BITS_PER_SAMPLE, "bits_per_sample", kInteger, kFromFmt},
    {SO_PROPERTY_VALID_BITS_PER_SAMPLE, "valid_bits_per_sample", kInteger, kFromFmt},
    {SO_PROPERTY_CHANNEL_MASK, "channel_mask", kInteger, kFromFmt},
    {SO_PROPERTY_SUBFORMAT_TAG, "subformat_tag", kInteger, kFromFmt},
    {SO_PROPERTY_DATA_SIZE, "data_size", kInteger, kFromData},
    {SO_PROPERTY_FACT_SAMPLES, "fact_samples", kInteger, kFromFact},
    {SO_PROPERTY_CONTAINER, "container", kText, kFromForm},
    {SO_PROPERTY_DS64_FORM_SIZE, "ds64_form_size", kInteger, kFromDs64},
    {SO_PROPERTY_DS64_SAMPLE_COUNT, "ds64_sample_count", kInteger, kFromDs64},

    // Extended, 0x10100 to 0x101FF: Broadcast Wave and iXML. The loudness
    // values are stored in hundredths; the host shows them as decimals
    // (derived.cpp).
    {SO_PROPERTY_DESCRIPTION, "description", kText, kFromBext},
    {SO_PROPERTY_ORIGINATOR, "originator", kText, kFromBext},
    {SO_PROPERTY_ORIGINATOR_REFERENCE, "originator_reference", kText, kFromBext},
    {SO_PROPERTY_ORIGINATION_DATE, "origination_date", kText, kFromBext},
    {SO_PROPERTY_ORIGINATION_TIME, "origination_time", kText, kFromBext},
    {SO_PROPERTY_TIME_REFERENCE, "time_reference", kInteger, kFromBext},
    {SO_PROPERTY_BWF_VERSION, "bwf_version", kInteger, kFromBext},
    {SO_PROPERTY_UMID, "umid", kText, kFromBext},
    {SO_PROPERTY_LOUDNESS_VALUE, "loudness_value", kDecimal, kFromBext},
    {SO_PROPERTY_LOUDNESS_RANGE, "loudness_range", kDecimal, kFromBext},
    {SO_PROPERTY_MAX_TRUE_PEAK_LEVEL, "max_true_peak_level", kDecimal, kFromBext},
    {SO_PROPERTY_MAX_MOMENTARY_LOUDNESS, "max_momentary_loudness", kDecimal, kFromBext},
    {SO_PROPERTY_MAX_SHORT_TERM_LOUDNESS, "max_short_term_loudness", kDecimal, kFromBext},
    {SO_PROPERTY_CODING_HISTORY, "coding_history", kText, kFromBext},
    {SO_PROPERTY_IXML, "ixml", kText, kFromIxml},

    // Extended, 0x10200 to 0x102FF: ID3 tags. The names of the INFO rows
    // where the meaning is the same, so a file with both keeps both.
    {SO_PROPERTY_ID3_TITLE, "title", kText, kFromId3},
    {SO_PROPERTY_ID3_ARTIST, "artist", kText, kFromId3},
    {SO_PROPERTY_ID3_ALBUM, "album", kText, kFromId3},
    {SO_PROPERTY_ID3_TRACK, "track", kText, kFromId3},
    {SO_PROPERTY_ID3_DATE, "date", kText, kFromId3},
    {SO_PROPERTY_ID3_GENRE, "genre", kText, kFromId3},
    {SO_PROPERTY_ID3_COMMENTS, "comments", kText, kFromId3},
    {SO_PROPERTY_ID3_COMPOSER, "composer", kText, kFromId3},
    {SO_PROPERTY_ID3_ALBUM_ARTIST, "album_artist", kText, kFromId3},

    // Extended, 0x10300 to 0x103FF: the AVI headers, raw. A four-character
    // code is the number whose first byte is the most significant.
    {SO_PROPERTY_AVI_MICROSECONDS_PER_FRAME, "avi_microseconds_per_frame", kInteger, kFromAvi},
    {SO_PROPERTY_AVI_TOTAL_FRAMES, "avi_total_frames", kInteger, kFromAvi},
    {SO_PROPERTY_AVI_STREAM_COUNT, "avi_stream_count", kInteger, kFromAvi},
    {SO_PROPERTY_AVI_ODML_TOTAL_FRAMES, "avi_odml_total_frames", kInteger, kFromAvi},
    {SO_PROPERTY_AVI_DATE_TIME, "avi_date_time", kText, kFromAvi},
    {SO_PROPERTY_AVI_STREAM_TYPE, "avi_stream_type", kInteger, kFromAvi, kStream},
    {SO_PROPERTY_AVI_STREAM_HANDLER, "avi_stream_handler", kInteger, kFromAvi, kStream},
    {SO_PROPERTY_AVI_STREAM_SCALE, "avi_stream_scale", kInteger, kFromAvi, kStream},
    {SO_PROPERTY_AVI_STREAM_RATE, "avi_stream_rate", kInteger, kFromAvi, kStream},
    {SO_PROPERTY_AVI_STREAM_START, "avi_stream_start", kInteger, kFromAvi, kStream},
    {SO_PROPERTY_AVI_STREAM_LENGTH, "avi_stream_length", kInteger, kFromAvi, kStream},
    {SO_PROPERTY_AVI_STREAM_SAMPLE_SIZE, "avi_stream_sample_size", kInteger, kFromAvi, kStream},
    {SO_PROPERTY_AVI_VIDEO_BIT_COUNT, "avi_video_bit_count", kInteger, kFromAvi, kStream},
    {SO_PROPERTY_AVI_VIDEO_COMPRESSION, "avi_video_compression", kInteger, kFromAvi, kStream},
    {SO_PROPERTY_AVI_AUDIO_FORMAT_TAG, "avi_audio_format_tag", kInteger, kFromAvi, kStream},
    {SO_PROPERTY_AVI_AUDIO_BYTE_RATE, "avi_audio_byte_rate", kInteger, kFromAvi, kStream},
    {SO_PROPERTY_AVI_AUDIO_BLOCK_ALIGN, "avi_audio_block_align", kInteger, kFromAvi, kStream},
    {SO_PROPERTY_AVI_AUDIO_BITS_PER_SAMPLE, "avi_audio_bits_per_sample", kInteger, kFromAvi, kStream},

    // Derived (derived.cpp), 0x20000 to 0x200FF: from the WAVE format and
    // the container.
    {kPropertyCodec, "codec", kText, kDerived},
    {kPropertySampleFrames, "sample_frames", kInteger, kDerived},
    {kPropertyDuration, "duration", kDecimal, kDerived, kStream},

    // Derived, 0x20300 to 0x203FF: from the AVI headers.
    {kPropertyFrameRate, "frame_rate", kDecimal, kDerived, kStream},
    {kPropertyTotalFrames, "total_frames", kInteger, kDerived},
    {kPropertyStreamCount, "stream_count", kInteger, kDerived},
    {kPropertyStreamType, "stream_type", kText, kDerived, kStream},
    {kPropertyStreamCodec, "stream_codec", kText, kDerived, kStream},
    {kPropertyStreamBits, "bits_per_sample", kInteger, kDerived, kStream},
    {kPropertyDateTimeOriginal, "date_time_original", kText, kDerived},
};

inline constexpr std::span<const PropertyNameRow> PropertyNames() { return kPropertyNames; }

// The row of a property number, or null for a number the host does not know.
const PropertyNameRow* PropertyRow(uint32_t number);
// The row's place in kPropertyNames: an index for tables made from it.
inline size_t RowIndex(const PropertyNameRow& row) { return static_cast<size_t>(&row - kPropertyNames); }
// The tool's name of a row (--fields, the CSV and Python columns, the
// readable form): its name, or "name@source" when an earlier row has the
// name.
std::string_view FieldName(const PropertyNameRow& row);
// The row of a field name, or null.
const PropertyNameRow* RowOfFieldName(std::string_view field);
// Whether the number is one the module's base set emits (below
// SO_PROPERTY_EXTENDED_FIRST): the only ones with --base-properties.
inline bool IsBaseProperty(uint32_t number) { return number < SO_PROPERTY_EXTENDED_FIRST; }
// Whether a property describes one stream of an AVI file (the row's `stream`).
bool IsStreamProperty(uint32_t number);

} // namespace riffmeta::host

#endif
