// Number fields that lie past their chunk's declared end are not reported:
// their bytes are whatever follows the chunk (a 2-byte format once gave the
// next chunk's id, "da" and "ta", as channels 24932 and rate 24948). Each
// field that lies wholly inside its chunk is still reported, with the option
// for extended properties set or not.
#include <gtest/gtest.h>

#include <cstdlib>

#include "direct_entry_points.h"
#include "foundation_support.h"
#include "property_cases.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

// A chunk that declares `size` bytes and holds the first `size` bytes of
// `data` (and its pad byte), followed in the file by the rest of the form.
Bytes Short(const std::string& id, const Bytes& data, uint32_t size)
{
    return Chunk(id, data.substr(0, size));
}

const Bytes kData = Chunk("data", Fill(4, 'd'));
const Bytes kWideFmt = Fmt(2, 44100);
const Bytes kAvih = Avih(320, 240);
const Bytes kVideo = StrfVideo(320, -240);
const Bytes kInfo = List("INFO", Chunk("INAM", Z("After")));

Bytes Wave(const Bytes& fmt) { return Riff("WAVE", fmt + kData + kInfo); }
Bytes AviMain(const Bytes& avih)
{
    return Riff("AVI ", List("hdrl", avih + List("strl", Chunk("strh", Strh("vids")) + Chunk("strn", Z("V")))));
}
Bytes AviStream(const std::string& type, const Bytes& strf)
{
    return Riff("AVI ", List("hdrl", List("strl", Chunk("strh", Strh(type)) + strf + Chunk("strn", Z("S")))));
}

std::vector<PropertyCase> ShortFieldCases()
{
    const Lines after = {R"(187 "After")"};
    auto with = [](Lines lines, const Lines& tail) {
        lines.insert(lines.end(), tail.begin(), tail.end());
        return lines;
    };
    const Lines v = {R"(172 "V")"};
    const Lines s = {R"(172 "S")"};
    return {
        // The fixture of another reader's crash: a 2-byte format before "data".
        {"FormatOfTwoBytes", Wave(Short("fmt ", kWideFmt, 2)), after},
        {"FormatOfNoBytes", Wave(Short("fmt ", kWideFmt, 0)), after},
        {"FormatOfThreeBytes", Wave(Short("fmt ", kWideFmt, 3)), after},
        {"FormatOfFourBytesHasChannels", Wave(Short("fmt ", kWideFmt, 4)), with({"224 = 2"}, after)},
        {"FormatOfSevenBytesHasChannels", Wave(Short("fmt ", kWideFmt, 7)), with({"224 = 2"}, after)},
        {"FormatOfEightBytesHasBoth", Wave(Short("fmt ", kWideFmt, 8)), with({"224 = 2", "225 = 44100"}, after)},
        {"FormatWholeHasBoth", Wave(Chunk("fmt ", kWideFmt)), with({"224 = 2", "225 = 44100"}, after)},
        {"MainHeaderOfThirtyFiveBytes", AviMain(Short("avih", kAvih, 35)), v, VW_FILE_ID_AVI},
        {"MainHeaderOfThirtySixBytesHasWidth", AviMain(Short("avih", kAvih, 36)), with({"203 = 320"}, v), VW_FILE_ID_AVI},
        {"MainHeaderOfThirtyNineBytesHasWidth", AviMain(Short("avih", kAvih, 39)), with({"203 = 320"}, v), VW_FILE_ID_AVI},
        {"MainHeaderOfFortyBytesHasBoth",
         AviMain(Short("avih", kAvih, 40)),
         with({"203 = 320", "204 = 240"}, v),
         VW_FILE_ID_AVI},
        {"MainHeaderEmpty", AviMain(Short("avih", kAvih, 0)), v, VW_FILE_ID_AVI},
        {"VideoFormatOfSevenBytes", AviStream("vids", Short("strf", kVideo, 7)), s, VW_FILE_ID_AVI},
        {"VideoFormatOfEightBytesHasWidth",
         AviStream("vids", Short("strf", kVideo, 8)),
         with({"203 = 320"}, s),
         VW_FILE_ID_AVI},
        {"VideoFormatOfElevenBytesHasWidth",
         AviStream("vids", Short("strf", kVideo, 11)),
         with({"203 = 320"}, s),
         VW_FILE_ID_AVI},
        {"VideoFormatOfTwelveBytesHasBoth",
         AviStream("vids", Short("strf", kVideo, 12)),
         with({"203 = 320", "204 = 240"}, s),
         VW_FILE_ID_AVI},
        {"AudioFormatOfTwoBytes", AviStream("auds", Short("strf", kWideFmt, 2)), s, VW_FILE_ID_AVI},
        {"AudioFormatOfSixBytesHasChannels",
         AviStream("auds", Short("strf", kWideFmt, 6)),
         with({"224 = 2"}, s),
         VW_FILE_ID_AVI},
        {"AudioFormatOfEightBytesHasBoth",
         AviStream("auds", Short("strf", kWideFmt, 8)),
         with({"224 = 2", "225 = 44100"}, s),
         VW_FILE_ID_AVI},
    };
}

class ShortFields : public testing::TestWithParam<PropertyCase> {};

TEST_P(ShortFields, OnlyFieldsInsideTheChunkAreReported)
{
    const PropertyCase& c = GetParam();
    {
        ExtendedPropertiesOption off;
        EXPECT_EQ(RunDocument(DirectEntryPoints(), c.file, c.fileId).properties(), c.expected) << "option off";
    }
    ExtendedPropertiesOption on(1);
    EXPECT_EQ(BaseLines(RunDocument(DirectEntryPoints(), c.file, c.fileId).properties()), c.expected) << "option on";
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortFields, testing::ValuesIn(ShortFieldCases()), CaseName());

} // namespace
} // namespace riffmeta::test
