// The walk over the top level of the RIFF form: dispatch, the form's end,
// odd sizes, sizes that lie, and files cut short.
#include <gtest/gtest.h>

#include "direct_entry_points.h"
#include "property_cases.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

const Bytes kFmt = Chunk("fmt ", Fmt(2, 44100));
const Bytes kInfo = List("INFO", Chunk("INAM", Z("After")));
const Lines kFmtLines = {"224 = 2", "225 = 44100"};
const Lines kFmtInfoLines = {"224 = 2", "225 = 44100", R"(187 "After")"};

std::vector<PropertyCase> WalkCases()
{
    return {
        {"FormatDataInfoInFileOrder", Riff("WAVE", kFmt + Chunk("data", Fill(100, 'd')) + kInfo), kFmtInfoLines},
        {"InfoBeforeFormatComesFirst", Riff("WAVE", kInfo + kFmt), {R"(187 "After")", "224 = 2", "225 = 44100"}},
        {"TwoFormatChunksTwoPairs",
         Riff("WAVE", kFmt + Chunk("fmt ", Fmt(1, 8000))),
         {"224 = 2", "225 = 44100", "224 = 1", "225 = 8000"}},
        {"FormatInAviForm", Riff("AVI ", kFmt), kFmtLines, VW_FILE_ID_AVI},
        {"FormatInAviFormOpenedAsWave", Riff("AVI ", kFmt), kFmtLines},
        {"HeaderListInWaveForm", Riff("WAVE", List("hdrl", Chunk("avih", Avih(320, 240)))), {"203 = 320", "204 = 240"}},
        {"FormatValuesAsRead",
         Riff("WAVE", Chunk("fmt ", Fmt(0xFFFF, 0xFFFFFFFF))),
         {"224 = 65535", "225 = 4294967295"}},
        {"OddChunkPadByteSkipped", Riff("WAVE", Chunk("JUNK", Fill(3, 'x')) + kFmt), kFmtLines},
        // A field past the chunk's end is not read: here the rate would be
        // the next chunk's id, "LIST" read little-endian.
        {"ShortFormatKeepsOnlyItsOwnFields",
         Riff("WAVE", ChunkSized("fmt ", 4, Le16(1) + Le16(2)) + kInfo),
         {"224 = 2", R"(187 "After")"}},
        {"OtherListSteppedOver",
         Riff("WAVE", List("movi", kFmt + kInfo) + Chunk("fmt ", Fmt(1, 8000))),
         {"224 = 1", "225 = 8000"}},
        {"ChunkIdsAreCaseSensitive",
         Riff("WAVE", Chunk("FMT ", Fmt(1, 8000)) + List("info", Chunk("INAM", Z("x"))) + Chunk("fmt", "")),
         {}},
        // A list of size 0 takes its type from the next chunk's id and the
        // walk goes on at the list's end, so that chunk is read too.
        {"EmptyListTypeReadAcrossItsEnd",
         Riff("WAVE", ChunkSized("LIST", 0) + Chunk("fmt ", Fmt(1, 8000))),
         {"224 = 1", "225 = 8000"}},
        // Type "IN" + "FO": the INFO handler finds its list already ended,
        // and the walk goes on at the list's end, inside the type.
        {"WalkGoesOnAtTheEndOfAShortList", Riff("WAVE", Bytes("LIST") + Le32(2) + "IN" + Chunk("FOxx", "") + kFmt),
         kFmtLines},
        {"ListOfSizeTwoIsEmpty",
         Riff("WAVE", kFmt + Bytes("LIST") + Le32(2) + "IN" + "FO" + Chunk("INAM", Z("Hidden"))), kFmtLines},
        {"ListOfSizeZeroIsEmpty", Riff("WAVE", kFmt + ChunkSized("LIST", 0) + "INFO" + Chunk("INAM", Z("Hidden"))),
         kFmtLines},
        {"FormSizeZeroWalksNothing", RiffSized("WAVE", 0, kFmt + kInfo), {}},
        {"FormSizeOneReadsTheFirstChunk", RiffSized("WAVE", 1, kFmt + kInfo), kFmtLines},
        {"FormSizeFourReadsTheFirstChunk", RiffSized("WAVE", 4, kFmt + kInfo), kFmtLines},
        {"FormEndRightAfterTheFirstChunk", RiffSized("WAVE", 4 + 24, kFmt + kInfo), kFmtLines},
        {"FormEndOneByteIntoTheSecondChunk", RiffSized("WAVE", 4 + 24 + 1, kFmt + kInfo), kFmtInfoLines},
        // The form's end is cut to the file, so a file cut short or
        // written to a pipe still yields what it holds.
        {"FormSizeBeyondTheFile", RiffSized("WAVE", 100000, kFmt + kInfo), kFmtInfoLines},
        {"FormSizeOfAPipe", RiffSized("WAVE", 0xFFFFFFFF, kFmt + kInfo), kFmtInfoLines},
        {"FormEndExactlyAtTwoToThe32", RiffSized("WAVE", 0xFFFFFFF8, kFmt + kInfo), kFmtInfoLines},
        {"FileCutShortInsideItsData", RiffSized("WAVE", 50000, kFmt + kInfo + ChunkSized("data", 49000, Fill(100))),
         kFmtInfoLines},
        // Nothing is taken from bytes past the end of the file.
        {"EmptyFile", "", {}},
        {"FormSizeNotWhollyInTheFile", Bytes("RIFF") + "\x20\x00\x00", {}},
        {"FormTypeCutOff", Bytes("RIFF") + Le32(4) + "WA", {}},
        {"HeaderCutInItsSizeEndsTheWalk", Riff("WAVE", kFmt + "fmt " + Le16(8)), kFmtLines},
        {"HeaderCutInItsIdEndsTheWalk", Riff("WAVE", kFmt + "LI"), kFmtLines},
        // A second format chunk cut off by the end of the file: 12 bytes of
        // RIFF header, 24 of the first chunk, then the second one's header
        // and the first data bytes.
        {"SampleRateNotWhollyInTheFile",
         Riff("WAVE", kFmt + Chunk("fmt ", Fmt(6, 8000))).substr(0, 12 + 24 + 8 + 7),
         {"224 = 2", "225 = 44100", "224 = 6"}},
        {"ChannelCountNotWhollyInTheFile", Riff("WAVE", kFmt + Chunk("fmt ", Fmt(6, 8000))).substr(0, 12 + 24 + 8 + 3),
         kFmtLines},
        // Chunks whose end wraps end the walk, with nothing for the chunk:
        // the end is the position after the header (20) plus size and pad.
        {"EndJustBelowTwoToThe32IsHandled", Riff("WAVE", ChunkSized("fmt ", 0xFFFFFFEA, Fmt(2, 44100)) + kInfo),
         kFmtLines},
        {"EndAtTwoToThe32Wraps", Riff("WAVE", ChunkSized("fmt ", 0xFFFFFFEC, Fmt(2, 44100)) + kInfo), {}},
        {"PadByteMakesTheEndWrap", Riff("WAVE", ChunkSized("fmt ", 0xFFFFFFEB, Fmt(2, 44100)) + kInfo), {}},
        {"SizeAllOnesWraps", Riff("WAVE", ChunkSized("fmt ", 0xFFFFFFFF, Fmt(2, 44100)) + kInfo), {}},
        {"WrappedDataChunkEndsTheWalk",
         RiffSized("WAVE", 0xFFFFFFFF, kFmt + ChunkSized("data", 0xFFFFFFFF, Fill(64)) + kInfo), kFmtLines},
        {"WrappedListEndsTheWalk",
         Riff("WAVE", kFmt + ChunkSized("LIST", 0xFFFFFFFE, "INFO" + Chunk("INAM", Z("In"))) + kInfo), kFmtLines},
    };
}

class RiffWalk : public testing::TestWithParam<PropertyCase> {};

TEST_P(RiffWalk, YieldsThePropertiesOfTheFile)
{
    const PropertyCase& c = GetParam();
    EXPECT_EQ(RunDocument(DirectEntryPoints(), c.file, c.fileId).properties(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RiffWalk, testing::ValuesIn(WalkCases()), CaseName());

// The reader's first buffer holds the file from offset 4 (the walk's first
// seek) on, 2048 bytes; a seek past it is the host's. Each case puts the
// chunk under test at that edge and fails the host's Seek to `offset`.
constexpr uint32_t kBufferEnd = 4 + 2048;

std::vector<SeekFaultCase> SeekFaultCases()
{
    // JUNK at 12 fills the buffer so that the fmt header ends at its edge.
    const uint32_t fmtDataStart = kBufferEnd;
    Bytes fmtAtEdge = Riff("WAVE", Chunk("JUNK", Fill(fmtDataStart - 8 - 20)) + kFmt + kInfo);
    return {
        // The step over the format tag fails: nothing from that chunk, and
        // the walk goes on at its end.
        {"FormatSeekFails", fmtAtEdge, fmtDataStart + 2, {R"(187 "After")"}, kFmtInfoLines},
        // The seek to a chunk's end fails: the walk ends there.
        {"ChunkEndSeekFails", Riff("WAVE", kFmt + Chunk("JUNK", Fill(4000)) + kInfo), 12 + 24 + 8 + 4000, kFmtLines,
         kFmtInfoLines},
    };
}

class RiffWalkSeekFault : public testing::TestWithParam<SeekFaultCase> {};

TEST_P(RiffWalkSeekFault, FailedSeekAsTheWalkPrescribes)
{
    ExpectSeekFault(DirectEntryPoints(), GetParam(), VW_FILE_ID_WAVE);
}

INSTANTIATE_TEST_SUITE_P(Cases, RiffWalkSeekFault, testing::ValuesIn(SeekFaultCases()), CaseName());

TEST(RiffWalk, StepsOverSampleDataWithoutReadingIt)
{
    Bytes file = Riff("WAVE", kFmt + Chunk("data", Fill(200000, 'd')) + kInfo);
    MemoryIo io(file);
    EXPECT_EQ(RunDocument(DirectEntryPoints(), io).properties(), kFmtInfoLines);
    int64_t bytesRead = 0;
    for (const IoCall& call : io.CallsOf(IoOp::Read)) bytesRead += call.b;
    EXPECT_LT(bytesRead, 3 * 2048);
}

// The walk clears sectionPending however it ends, and the field counter
// tells how many numbers it emitted.
TEST(RiffWalk, ClearsSectionPendingOnEveryPath)
{
    const struct {
        Bytes file;
        uint32_t fields;
    } cases[] = {
        {Riff("WAVE", kFmt + kInfo), 2},
        {RiffSized("WAVE", 0, kFmt), 0},
        {"", 0},
        {Riff("WAVE", ChunkSized("JUNK", 0xFFFFFFFF)), 0},
        {Riff("WAVE", kFmt + "fmt"), 2},
    };
    for (const auto& c : cases) {
        MemoryIo io(c.file);
        DocumentSession doc(DirectEntryPoints(), io);
        ASSERT_EQ(doc.Open(), 0);
        EXPECT_EQ(doc.State(), StateBytes(1, 0));
        EXPECT_EQ(doc.Section(), 0);
        EXPECT_EQ(doc.State(), StateBytes(0, c.fields));
    }
}

TEST(RiffWalk, SecondSectionEmitsNoProperty)
{
    MemoryIo io(Riff("WAVE", kFmt + kInfo));
    DocumentSession doc(DirectEntryPoints(), io);
    ASSERT_EQ(doc.Open(), 0);
    doc.Section();
    EXPECT_EQ(doc.TakeProperties(), kFmtInfoLines);
    doc.Section();
    ASSERT_EQ(doc.host.calls.size(), 2u);
    EXPECT_EQ(doc.host.calls[0].routine, SO_ROUTINE_SECTION_KIND);
    EXPECT_EQ(doc.host.calls[1].routine, SO_ROUTINE_CHAR_SET);
}

} // namespace
} // namespace riffmeta::test
