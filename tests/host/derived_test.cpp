// The derived fields (derived.cpp) of small WAVE files read through the real
// module with the extended set: the codec's name, the sample frames and the
// duration, and none where the values they need are missing or zero.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "decimal.h"
#include "derived.h"
#include "host_test_util.h"
#include "json.h"
#include "property_names.h"
#include "reader.h"
#include "riff_builder.h"

namespace riffmeta::host::test {
namespace {

using namespace riffmeta::test;

// The extended set for this test's readers, and off again after it.
class ExtendedSet {
public:
    ExtendedSet() { EXPECT_TRUE(SetExtendedProperties(true)); }
    ~ExtendedSet() { SetExtendedProperties(false); }
};

Bytes Format(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t byteRate, uint16_t align, uint16_t bits,
             const Bytes& extension = {})
{
    return Le16(tag) + Le16(channels) + Le32(rate) + Le32(byteRate) + Le16(align) + Le16(bits) + extension;
}
const Bytes kGuidTail = Bytes("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
Bytes Extensible(uint16_t validBits, uint32_t mask, uint16_t subTag, const Bytes& tail = kGuidTail)
{
    return Le16(22) + Le16(validBits) + Le32(mask) + Le16(subTag) + tail;
}
Bytes Wave(const Bytes& format, const Bytes& after) { return Riff("WAVE", Chunk("fmt ", format) + after); }

// The derived properties of a result, and the data size they came from:
// "codec PCM", "sample_frames 2205", "duration 0.05".
std::vector<std::string> Derived(const FileResult& result)
{
    std::vector<std::string> lines;
    for (const Property& property : result.properties) {
        if (property.number < kDerivedFirst && property.number != SO_PROPERTY_DATA_SIZE) continue;
        std::string line = std::string(PropertyName(property.number)) + " ";
        if (property.kind == PropertyKind::Text) line += property.text;
        if (property.kind == PropertyKind::Number) line += std::to_string(property.value);
        if (property.kind == PropertyKind::Decimal) AppendDecimal(line, property.decimal);
        lines.push_back(line);
    }
    return lines;
}

TEST(Derived, CodecFramesAndDurationOfEachKindOfWave)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::string> derived; // the data size, then the derived fields after the file's last property
    } cases[] = {
        {"pcm-8", Wave(Format(1, 1, 8000, 8000, 1, 8), Chunk("data", Fill(800))),
         {"data_size 800", "codec PCM", "sample_frames 800", "duration 0.1"}},
        {"pcm-16", Wave(Format(1, 2, 44100, 176400, 4, 16), Chunk("data", Fill(8820))),
         {"data_size 8820", "codec PCM", "sample_frames 2205", "duration 0.05"}},
        // A partial last block is no frame.
        {"pcm-24", Wave(Format(1, 2, 48000, 288000, 6, 24), Chunk("data", Fill(2883))),
         {"data_size 2883", "codec PCM", "sample_frames 480", "duration 0.01"}},
        {"pcm-32", Wave(Format(1, 1, 96000, 384000, 4, 32), Chunk("data", Fill(38400))),
         {"data_size 38400", "codec PCM", "sample_frames 9600", "duration 0.1"}},
        {"float", Wave(Format(3, 2, 48000, 384000, 8, 32), Chunk("data", Fill(8 * 24000))),
         {"data_size 192000", "codec IEEE float", "sample_frames 24000", "duration 0.5"}},
        // A-law's fact restates the frames; the data decides, as for PCM.
        {"a-law", Wave(Format(6, 1, 8000, 8000, 1, 8, Le16(0)), Chunk("fact", Le32(3999)) + Chunk("data", Fill(4000))),
         {"data_size 4000", "codec A-law", "sample_frames 4000", "duration 0.5"}},
        {"mu-law", Wave(Format(7, 1, 8000, 8000, 1, 8), Chunk("data", Fill(2000))),
         {"data_size 2000", "codec \xC2\xB5-law", "sample_frames 2000", "duration 0.25"}},
        {"extensible-float", Wave(Format(0xFFFE, 6, 48000, 1152000, 24, 32, Extensible(32, 0x3F, 3)),
                                  Chunk("data", Fill(24 * 4800))),
         {"data_size 115200", "codec IEEE float", "sample_frames 4800", "duration 0.1"}},
        {"extensible-pcm-20-in-24", Wave(Format(0xFFFE, 2, 44100, 264600, 6, 24, Extensible(20, 3, 1)),
                                         Chunk("data", Fill(6 * 44100))),
         {"data_size 264600", "codec PCM", "sample_frames 44100", "duration 1.0"}},
        // Another GUID: no subformat; no fact, so the duration is the data
        // over the stated byte rate.
        {"extensible-other-guid",
         Wave(Format(0xFFFE, 2, 48000, 192000, 4, 16, Extensible(16, 3, 1, Bytes(14, '\x42'))),
              Chunk("data", Fill(19200))),
         {"data_size 19200", "codec Extensible", "duration 0.1"}},
        {"ms-adpcm-fact", Wave(Format(2, 1, 22050, 11155, 512, 4, Le16(32) + Fill(32)),
                               Chunk("fact", Le32(22050)) + Chunk("data", Fill(5120))),
         {"data_size 5120", "codec MS ADPCM", "sample_frames 22050", "duration 1.0"}},
        {"ima-adpcm-no-fact", Wave(Format(0x11, 1, 22050, 11100, 512, 4, Le16(2) + Le16(1017)),
                                   Chunk("data", Fill(5550))),
         {"data_size 5550", "codec IMA ADPCM", "duration 0.5"}},
        {"unknown-tag", Wave(Format(0x1234, 1, 1000, 125, 1, 0), Chunk("fact", Le32(100)) + Chunk("data", Fill(10))),
         {"data_size 10", "codec 0x1234", "sample_frames 100", "duration 0.1"}},
        // No division by zero: no derived value from a zero divisor.
        {"zero-block-align", Wave(Format(1, 1, 8000, 8000, 0, 8), Chunk("data", Fill(100))),
         {"data_size 100", "codec PCM"}},
        {"zero-rate", Wave(Format(1, 1, 0, 0, 2, 16), Chunk("data", Fill(100))),
         {"data_size 100", "codec PCM", "sample_frames 50"}},
        {"compressed-zero-byte-rate", Wave(Format(0x55, 2, 44100, 0, 1, 0), Chunk("data", Fill(100))),
         {"data_size 100", "codec MP3"}},
        // A data chunk that declares more than the file holds: the module's
        // size is what the file has.
        {"data-past-the-end", Wave(Format(1, 1, 8000, 16000, 2, 16), ChunkSized("data", 100000, Fill(1000))),
         {"data_size 1000", "codec PCM", "sample_frames 500", "duration 0.0625"}},
        {"no-data", Wave(Format(1, 2, 44100, 176400, 4, 16), {}), {"codec PCM"}},
        // A format of two bytes: the tag alone, no rate, no duration.
        {"format-tag-only", Wave(Le16(1), Chunk("data", Fill(100))), {"data_size 100", "codec PCM"}},
    };
    ScratchDir dir;
    ExtendedSet extended;
    for (const Case& c : cases) {
        const std::string path = dir.Write(std::string(c.name) + ".wav", c.bytes);
        FileResult result = ReadFile(TheModule(), path);
        EXPECT_TRUE(result.ok()) << c.name << ": " << result.error;
        EXPECT_EQ(Derived(result), c.derived) << c.name;
    }
}

// Base set: no derived field, whatever the file holds; and a decimal that
// is a whole number of seconds is still a decimal in JSON.
TEST(Derived, OnlyWithTheExtendedSetAndDurationsStayDecimal)
{
    ScratchDir dir;
    const std::string path =
        dir.Write("one-second.wav", Wave(Format(1, 1, 8000, 8000, 1, 8), Chunk("data", Fill(8000))));
    FileResult base = ReadFile(TheModule(), path);
    EXPECT_TRUE(Derived(base).empty());
    ExtendedSet extended;
    FileResult read = ReadFile(TheModule(), path);
    std::string json;
    AppendJson(json, read);
    EXPECT_NE(json.find(R"({"number":131075,"name":"duration","source":"derived","value":1.0,"scope":"file")"),
              std::string::npos)
        << json;
    EXPECT_TRUE(nlohmann::json::parse(json)["properties"].back()["value"].is_number_float());
    EXPECT_NE(json.find(R"({"number":131073,"name":"codec","source":"derived","value":"PCM","charset":"default")"),
              std::string::npos)
        << json;
}

// Each place gets its own: the derived values of a stream follow that
// stream's last property, from its own values only, and a place past the
// bound of one file's properties gets none (they are counted as dropped).
TEST(Derived, EachPlaceGetsItsOwnAfterItsLastProperty)
{
    auto number = [](uint32_t n, uint64_t value, uint32_t stream) {
        Property property;
        property.number = n;
        property.kind = PropertyKind::Number;
        property.value = value;
        property.place = {PropertyScope::Stream, stream};
        return property;
    };
    std::vector<Property> properties = {
        number(SO_PROPERTY_FORMAT_TAG, 1, 1),        number(SO_PROPERTY_SAMPLE_RATE, 8000, 1),
        number(SO_PROPERTY_FORMAT_TAG, 0x55, 2),     number(SO_PROPERTY_BLOCK_ALIGN, 2, 1),
        number(SO_PROPERTY_DATA_SIZE, 16000, 1),
    };
    uint64_t dropped = 0;
    AddDerivedProperties(Identification{}, properties, dropped);
    std::vector<std::string> placed;
    for (const Property& property : properties) {
        std::string value = property.kind == PropertyKind::Text ? property.text : std::to_string(property.value);
        if (property.kind == PropertyKind::Decimal) value = std::to_string(property.decimal);
        placed.push_back(std::string(PropertyName(property.number)) + "=" + value + "@" +
                         std::to_string(property.place.stream));
    }
    EXPECT_EQ(placed, (std::vector<std::string>{"format_tag=1@1", "sample_rate=8000@1", "format_tag=85@2", "codec=MP3@2",
                                                "block_align=2@1", "data_size=16000@1", "codec=PCM@1",
                                                "sample_frames=8000@1", "duration=1.000000@1"}));
    EXPECT_EQ(dropped, 0u);

    std::vector<Property> full(kMaxProperties, number(SO_PROPERTY_FORMAT_TAG, 1, 1));
    AddDerivedProperties(Identification{}, full, dropped);
    EXPECT_EQ(full.size(), kMaxProperties);
    EXPECT_EQ(dropped, 1u); // the codec
}

TEST(Derived, FormatTagNames)
{
    EXPECT_EQ(FormatTagName(1), "PCM");
    EXPECT_EQ(FormatTagName(0x11), "IMA ADPCM");
    EXPECT_EQ(FormatTagName(0xFFFE), "Extensible");
    EXPECT_EQ(FormatTagName(0), "0x0000");
    EXPECT_EQ(FormatTagName(0xABCD), "0xABCD");
}

} // namespace
} // namespace riffmeta::host::test
