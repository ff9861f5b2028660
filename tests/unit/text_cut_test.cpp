// The text-cut marker: with option 113 set, a text whose declared bytes were
// not all read (the file ended, a Read failed, its list ended first) is
// followed by SO_PROPERTY_TEXT_CUT with the count of bytes not read. Unset,
// 0 or unreadable, the option changes no call at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "direct_entry_points.h"
#include "foundation_support.h"
#include "property_cases.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

const Bytes kFmt = Chunk("fmt ", Fmt(2, 44100));
const std::string kCutLine = std::to_string(SO_PROPERTY_TEXT_CUT) + " = ";
// Every case's form, which the option names first.
const std::string kContainerLine = std::to_string(SO_PROPERTY_CONTAINER) + R"( "RIFF")";
// The further fields of kFmt that the option brings: format tag, byte rate,
// block align, bits per sample.
const Lines kFmtExtraLines = {"65537 = 1", "65538 = 176400", "65539 = 4", "65540 = 16"};
Lines Then(Lines lines, const Lines& tail)
{
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
}

Bytes Cut(const Bytes& file, size_t length) { return file.substr(0, length); }

struct CutCase {
    const char* name;
    Bytes file;
    Lines expected; // with the option on
    int16_t fileId = VW_FILE_ID_WAVE;
    Fault fault = {};
    Lines withoutOption = {}; // when empty: `expected` without the extended properties
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

std::vector<CutCase> CutCases()
{
    // Offsets: the RIFF header is 12 bytes, a list's header and type 12, a
    // chunk's header 8; so the first entry's data of a top-level list is at 32.
    const Bytes streamName =
        Riff("AVI ", List("hdrl", List("strl", Chunk("strh", Strh("vids")) + Chunk("strn", Z("Camera")))));
    const Bytes oddUnicode = Riff("WAVE", List("exif", Chunk("eucm", Bytes("UNICODE", 8) + Le16('A') + "B")));
    return {
        {"WholeTextsHaveNone",
         Riff("WAVE", kFmt + List("INFO", Chunk("INAM", Z("Whole")) + Chunk("IART", "")) +
                          List("exif", Chunk("eucm", Bytes("JIS\0\0\0\0\0", 8) + "jis"))),
         Then(Then({"224 = 2", "225 = 44100"}, kFmtExtraLines),
              {R"(187 "Whole")", R"(165 "")", "charset F0C0000", R"(168 "jis")", "charset 80101"})},
        {"FileEndsInsideAnInfoText",
         Cut(Riff("WAVE", List("INFO", Chunk("INAM", Z("Cut here")))), 32 + 3),
         {R"(187 "Cut")", kCutLine + "6"}},
        // The first Read holds the text's first 12 bytes (8 with the option:
        // it starts at the form's id, offset 0, not at its size, offset 4);
        // the second fails, the third (after the seek to the entry's end)
        // serves the next one.
        {"ReadFailsInsideAText",
         Riff("WAVE",
              Chunk("JUNK", Fill(2000)) + List("INFO", Chunk("INAM", Fill(100, 'x')) + Chunk("IART", Z("Next")))),
         {R"(187 "xxxxxxxx")", kCutLine + "92", R"(165 "Next")"},
         VW_FILE_ID_WAVE,
         {IoOp::Read, 2, FaultKind::Fail, false},
         {R"(187 "xxxxxxxxxxxx")", R"(165 "Next")"}},
        // Size 50, but its list ends after "Short" and the list's pad byte.
        {"TextReachesPastItsList",
         Riff("WAVE", List("INFO", ChunkSized("INAM", 50, "Short")) + kFmt),
         Then({R"(187 "Short")", kCutLine + "44", "224 = 2", "225 = 44100"}, kFmtExtraLines)},
        {"FileEndsInsideAnExifText",
         Cut(Riff("WAVE", List("exif", Chunk("ecor", Z("Maker")))), 32 + 2),
         {R"(210 "Ma")", kCutLine + "4"}},
        // The code, then "A", "B" and a zero unit: the file ends in "B"'s
        // high byte, so of the 6 text bytes 2 went out.
        {"FileEndsInsideAUnicodeUnit",
         Cut(Riff("WAVE", List("exif", Chunk("eucm", Bytes("UNICODE", 8) + Le16('A') + Le16('B') + Le16(0)))), 40 + 3),
         {"charset 14B00000", R"(168 "A")", kCutLine + "4", "charset 80101"}},
        // Three text bytes: the last unit's high byte is the pad byte, which
        // the file lacks.
        {"PadByteOfAnOddUnicodeTextMissing",
         Cut(oddUnicode, oddUnicode.size() - 1),
         {"charset 14B00000", R"(168 "A")", kCutLine + "1", "charset 80101"}},
        {"FileEndsInsideTheCharacterCode",
         Cut(Riff("WAVE", List("exif", Chunk("eucm", Bytes("UNICODE", 8) + Fill(12, 'z')))), 32 + 4),
         {R"(168 "")", kCutLine + "12"}},
        // The stream header's type and its further fields (all 0) first.
        {"FileEndsInsideAStreamName",
         Cut(streamName, 108 + 3),
         {std::to_string(SO_PROPERTY_AVI_STREAM_TYPE) + " = " + std::to_string(0x76696473),
          std::to_string(SO_PROPERTY_AVI_STREAM_HANDLER) + " = 0", std::to_string(SO_PROPERTY_AVI_STREAM_SCALE) + " = 0",
          std::to_string(SO_PROPERTY_AVI_STREAM_RATE) + " = 0", std::to_string(SO_PROPERTY_AVI_STREAM_START) + " = 0",
          std::to_string(SO_PROPERTY_AVI_STREAM_LENGTH) + " = 0",
          std::to_string(SO_PROPERTY_AVI_STREAM_SAMPLE_SIZE) + " = 0", R"(172 "Cam")", kCutLine + "4"},
         VW_FILE_ID_AVI},
    };
}

DocumentResult RunCase(const CutCase& c)
{
    MemoryIo io(c.file);
    io.fault = c.fault;
    return RunDocument(DirectEntryPoints(), io, c.fileId);
}

class TextCut : public testing::TestWithParam<CutCase> {};

TEST_P(TextCut, MarkerFollowsTheTextWithTheBytesNotRead)
{
    const CutCase& c = GetParam();
    ExtendedPropertiesOption on(1);
    EXPECT_EQ(RunCase(c).properties(), Then({kContainerLine}, c.expected));
}

// Unset, 0, or a value too long to read: the same SO calls and host IO
// calls, and the properties are those of the option on without the markers.
TEST_P(TextCut, WithoutTheOptionNothingChanges)
{
    const CutCase& c = GetParam();
    ExtendedPropertiesOption option;
    DocumentResult unset = RunCase(c);
    Lines expected = c.expected;
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](const std::string& line) {
                                      return std::strtoul(line.c_str(), nullptr, 10) >= SO_PROPERTY_EXTENDED_FIRST;
                                  }),
                   expected.end());
    if (!c.withoutOption.empty()) expected = c.withoutOption;
    EXPECT_EQ(unset.properties(), expected);
    for (const std::string& value : {MachineWord(0), std::string(40, '\x01')}) {
        SCOPED_TRACE(value.size());
        ExtendedPropertiesOption::SetRaw(value);
        DocumentResult off = RunCase(c);
        ASSERT_EQ(off.calls.size(), unset.calls.size());
        for (size_t i = 0; i < off.calls.size(); ++i) EXPECT_EQ(FormatCall(off.calls[i]), FormatCall(unset.calls[i]));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextCut, testing::ValuesIn(CutCases()), CaseName());

// The marker is a numeric property like any other: it takes the next field
// number, and the numbers after it follow on.
TEST(TextCut, MarkerTakesTheNextFieldNumber)
{
    ExtendedPropertiesOption on(0xFFFFFFFF);
    MemoryIo io(Riff("WAVE", List("INFO", ChunkSized("INAM", 50, "Short")) + kFmt));
    DocumentResult result = RunDocument(DirectEntryPoints(), io);
    EXPECT_EQ(RenderProperties(result.calls, true),
              (Lines{kContainerLine, R"(187 "Short")", kCutLine + "44 #0", "224 = 2 #1", "225 = 44100 #2",
                     "65537 = 1 #3", "65538 = 176400 #4", "65539 = 4 #5", "65540 = 16 #6"}));
}

// The host's IO calls are the same with the option on: the marker reads
// nothing. Only the walk's first seek goes to the form's id at 0 rather than
// to its size at 4: the Reads are the same.
TEST(TextCut, MarkerReadsNothing)
{
    for (const CutCase& c : CutCases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> calls[2];
        for (int on = 0; on < 2; ++on) {
            ExtendedPropertiesOption option(on);
            MemoryIo io(c.file);
            io.fault = c.fault;
            RunDocument(DirectEntryPoints(), io, c.fileId);
            calls[on] = io.CallsSince(0);
        }
        auto first = std::find(calls[0].begin(), calls[0].end(), "Seek(0,4)");
        ASSERT_NE(first, calls[0].end());
        *first = "Seek(0,0)";
        EXPECT_EQ(calls[1], calls[0]);
    }
}

} // namespace
} // namespace riffmeta::test
