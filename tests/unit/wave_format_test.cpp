// With option 113 set, a WAVE form's format, fact and data chunks give their
// further fields as extended numbers, each as stored and only while it lies
// inside its chunk and the file. Without the option nothing of it is read.
#include <gtest/gtest.h>

#include "direct_entry_points.h"
#include "foundation_support.h"
#include "property_cases.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

// Builds small WAVE files field by field, runs each through the module's entry points with the
// option off and then on, and compares the property lines. Format and Extension lay out the fmt
// chunk's bytes, and Line writes one expected extended number. A case lists only what the
// option-on run gives; the test derives the option-off list from it by dropping the extended
// numbers, so one table serves both runs. The order of the expected lines counts, since whole
// lists are compared.
std::string Line(uint32_t number, uint32_t value) { return std::to_string(number) + " = " + std::to_string(value); }

// A format of `tag` with the fields in file order; `extension` follows the
// 16 bytes (its size first, when there is one).
Bytes Format(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t byteRate, uint16_t align, uint16_t bits,
             const Bytes& extension = {})
{
    // The fixed part takes 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes: the byte rate lies at offset 8, the
    // block align at 12 and the bits at 14. The cases that cut the chunk rely on these offsets.
    return Le16(tag) + Le16(channels) + Le32(rate) + Le32(byteRate) + Le16(align) + Le16(bits) + extension;
}
// The explicit length is needed because the literal starts with a zero byte, where a length taken
// from the string would stop.
const Bytes kGuidTail = Bytes("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
Bytes Extension(uint16_t size, uint16_t validBits, uint32_t mask, uint16_t subTag, const Bytes& tail = kGuidTail)
{
    // With the default tail this is the size field and 22 bytes after it, so a whole extensible
    // format has 16 + 24 = 40 bytes. The size is written as given and may say less than what
    // follows.
    return Le16(size) + Le16(validBits) + Le32(mask) + Le16(subTag) + tail;
}

std::vector<PropertyCase> WaveFormatCases()
{
    // The numbers agree with each other: 2 channels of 16 bits make a block of 4 bytes, and 44100
    // * 4 = 176400.
    const Bytes pcm = Format(1, 2, 44100, 176400, 4, 16);
    const Lines pcmLines = {"224 = 2",
                            "225 = 44100",
                            Line(SO_PROPERTY_FORMAT_TAG, 1),
                            Line(SO_PROPERTY_BYTE_RATE, 176400),
                            Line(SO_PROPERTY_BLOCK_ALIGN, 4),
                            Line(SO_PROPERTY_BITS_PER_SAMPLE, 16)};
    // The list is taken by value, so the shared base lines stay as they are for the next case.
    auto with = [](Lines lines, const Lines& tail) {
        lines.insert(lines.end(), tail.begin(), tail.end());
        return lines;
    };
    // 6 channels of 24 bits make a block of 18 bytes, and 48000 * 18 = 864000. Only 20 of the 24
    // bits are declared valid, so the two numbers can't be confused in the results.
    const Bytes extensible = Format(0xFFFE, 6, 48000, 864000, 18, 24, Extension(22, 20, 0x3F, 3));
    const Lines extensibleLines = {"224 = 6",
                                   "225 = 48000",
                                   Line(SO_PROPERTY_FORMAT_TAG, 0xFFFE),
                                   Line(SO_PROPERTY_BYTE_RATE, 864000),
                                   Line(SO_PROPERTY_BLOCK_ALIGN, 18),
                                   Line(SO_PROPERTY_BITS_PER_SAMPLE, 24)};
    // The cuts sit at field borders or one step inside. 39 of 40 bytes lose all the extension's
    // fields, not just the last; 14 bytes end right before the bits; a file of 12 + 8 + 10 bytes
    // holds two of the byte rate's four. The extension size of 20 leaves all bytes in place and
    // only declares too few.
    return {
        {"PcmFormatAndData",
         Riff("WAVE", Chunk("fmt ", pcm) + Chunk("data", Fill(400))),
         with(pcmLines, {Line(SO_PROPERTY_DATA_SIZE, 400)})},
        {"CompressedWithFact",
         Riff("WAVE", Chunk("fmt ", Format(2, 1, 22050, 11155, 512, 4, Le16(32) + Fill(32))) +
                          Chunk("fact", Le32(10000)) + Chunk("data", Fill(100))),
         {"224 = 1", "225 = 22050", Line(SO_PROPERTY_FORMAT_TAG, 2), Line(SO_PROPERTY_BYTE_RATE, 11155),
          Line(SO_PROPERTY_BLOCK_ALIGN, 512), Line(SO_PROPERTY_BITS_PER_SAMPLE, 4),
          Line(SO_PROPERTY_FACT_SAMPLES, 10000), Line(SO_PROPERTY_DATA_SIZE, 100)}},
        {"ExtensibleWithItsSubformat",
         Riff("WAVE", Chunk("fmt ", extensible)),
         with(extensibleLines,
              {Line(SO_PROPERTY_VALID_BITS_PER_SAMPLE, 20), Line(SO_PROPERTY_CHANNEL_MASK, 0x3F),
               Line(SO_PROPERTY_SUBFORMAT_TAG, 3)})},
        {"ExtensibleWithAnotherGuidHasNoSubformatTag",
         Riff("WAVE", Chunk("fmt ", Format(0xFFFE, 6, 48000, 864000, 18, 24,
                                           Extension(22, 20, 0x3F, 3, Bytes(14, '\x42'))))),
         with(extensibleLines, {Line(SO_PROPERTY_VALID_BITS_PER_SAMPLE, 20), Line(SO_PROPERTY_CHANNEL_MASK, 0x3F)})},
        {"ExtensibleWithShortExtensionSizeStopsAtTheBits",
         Riff("WAVE", Chunk("fmt ", Format(0xFFFE, 6, 48000, 864000, 18, 24, Extension(20, 20, 0x3F, 3)))),
         extensibleLines},
        {"ExtensibleChunkCutBeforeItsGuidEnds",
         Riff("WAVE", Chunk("fmt ", extensible.substr(0, 39)) + Chunk("data", Fill(2))),
         with(extensibleLines, {Line(SO_PROPERTY_DATA_SIZE, 2)})},
        {"OldFormatOfFourteenBytesHasNoBits",
         Riff("WAVE", Chunk("fmt ", pcm.substr(0, 14))),
         {"224 = 2", "225 = 44100", Line(SO_PROPERTY_FORMAT_TAG, 1), Line(SO_PROPERTY_BYTE_RATE, 176400),
          Line(SO_PROPERTY_BLOCK_ALIGN, 4)}},
        {"FormatOfTwoBytesHasItsTagOnly", Riff("WAVE", Chunk("fmt ", pcm.substr(0, 2))), {Line(SO_PROPERTY_FORMAT_TAG, 1)}},
        // Written to a pipe: the size says more than the file holds.
        {"DataSizeCutToTheFile",
         Riff("WAVE", Chunk("fmt ", pcm) + ChunkSized("data", 100000, Fill(64))),
         with(pcmLines, {Line(SO_PROPERTY_DATA_SIZE, 64)})},
        {"FactOfTwoBytesIsNotRead", Riff("WAVE", Chunk("fact", Le16(7)) + Chunk("data", Fill(4))),
         {Line(SO_PROPERTY_DATA_SIZE, 4)}},
        {"FileEndsInsideTheByteRate", Riff("WAVE", Chunk("fmt ", pcm)).substr(0, 12 + 8 + 10),
         {"224 = 2", "225 = 44100", Line(SO_PROPERTY_FORMAT_TAG, 1)}},
    };
}

class WaveFormat : public testing::TestWithParam<PropertyCase> {};

TEST_P(WaveFormat, FieldsComeOnlyWithTheOption)
{
    const PropertyCase& c = GetParam();
    Lines base;
    // std::stoul reads the leading number and stops at the blank, so "65537 = 1" gives 65537. It
    // throws on a line without a leading number, so a case here can't expect a "charset" line.
    for (const std::string& line : c.expected)
        if (std::stoul(line) < SO_PROPERTY_EXTENDED_FIRST) base.push_back(line);
    {
        // The block ends the life of `off` before `on` is made, so the two settings never overlap.
        ExtendedPropertiesOption off;
        EXPECT_EQ(RunDocument(DirectEntryPoints(), c.file, c.fileId).properties(), base) << "option off";
    }
    ExtendedPropertiesOption on(1);
    // The cases leave out the container line that the option puts first, so the expected list is
    // adapted for this run only.
    EXPECT_EQ(RunDocument(DirectEntryPoints(), c.file, c.fileId).properties(), AfterTheForm(c.expected)) << "option on";
}

INSTANTIATE_TEST_SUITE_P(Cases, WaveFormat, testing::ValuesIn(WaveFormatCases()), CaseName());

} // namespace
} // namespace riffmeta::test
