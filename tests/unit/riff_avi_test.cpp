// The AVI header list "hdrl": the main header's frame size, and per stream
// list its name and its audio or video format.
#include <gtest/gtest.h>

#include <climits>

#include "common/filter_proc.h"
#include "direct_entry_points.h"
#include "handler_cases.h"
#include "input/buf_stream.h"
#include "property_cases.h"
#include "riff/fourcc.h"
#include "riff/riff.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

Bytes AviFile(const Bytes& headerChunks, const Bytes& after = {})
{
    return Riff("AVI ", List("hdrl", headerChunks) + after);
}
Bytes Strl(const Bytes& chunks) { return List("strl", chunks); }
Bytes Name(const std::string& name) { return Chunk("strn", Z(name)); }

const Bytes kVideoHeader = Chunk("strh", Strh("vids"));
const Bytes kAudioHeader = Chunk("strh", Strh("auds"));
const Bytes kNext = List("INFO", Chunk("INAM", Z("Next")));

// Offsets in a file made by AviFile: the header list's chunks start at 24;
// in a first stream list, its chunks at 36 and a strh's end at 100.
constexpr size_t kFirstStreamChunk = 36;
constexpr size_t kAfterFirstStrh = kFirstStreamChunk + 8 + 56;

std::vector<PropertyCase> AviCases()
{
    // A stream name that reaches past its stream list's end, where (2 bytes
    // into the name) a main header stands.
    const Bytes overhanging = "ab" + Chunk("avih", Avih(7, 9));
    const Bytes videoStream = Strl(kVideoHeader + Chunk("strf", StrfVideo(320, 240)));
    const Bytes audioStream = Strl(kAudioHeader + Chunk("strf", StrfAudio(2, 22050)));
    return {
        {"VideoAndAudioStreams",
         AviFile(Chunk("avih", Avih(320, 240)) +
                 Strl(kVideoHeader + Chunk("strf", StrfVideo(320, 240)) + Name("Video")) +
                 Strl(kAudioHeader + Chunk("strf", StrfAudio(2, 44100)) + Name("Audio"))),
         {"203 = 320", "204 = 240", "203 = 320", "204 = 240", R"(172 "Video")", "224 = 2", "225 = 44100",
          R"(172 "Audio")"}},
        {"OnlyMainHeader", AviFile(Chunk("avih", Avih(640, 480))), {"203 = 640", "204 = 480"}},
        {"NegativeVideoHeightAsMagnitude",
         AviFile(Chunk("avih", Avih(320, static_cast<uint32_t>(-240))) +
                 Strl(kVideoHeader + Chunk("strf", StrfVideo(320, -240)))),
         {"203 = 320", "204 = 4294967056", "203 = 320", "204 = 240"}},
        {"MostNegativeHeightUnchanged",
         AviFile(Strl(kVideoHeader + Chunk("strf", StrfVideo(1, INT_MIN)))),
         {"203 = 1", "204 = 2147483648"}},
        {"OtherStreamTypeOnlyItsName",
         AviFile(Strl(Chunk("strh", Strh("txts")) + Chunk("strf", StrfVideo(1, 2)) + Name("Subs"))),
         {R"(172 "Subs")"}},
        {"FormatBeforeStreamHeader", AviFile(Strl(Chunk("strf", StrfVideo(1, 2)) + kVideoHeader)), {}},
        {"FirstStreamHeaderCounts",
         AviFile(Strl(kVideoHeader + kAudioHeader + Chunk("strf", StrfVideo(640, 480)))),
         {"203 = 640", "204 = 480"}},
        {"StreamHeaderOfTypeZeroDoesNotCount",
         AviFile(Strl(Chunk("strh", Fill(56)) + kAudioHeader + Chunk("strf", StrfAudio(1, 8000)))),
         {"224 = 1", "225 = 8000"}},
        {"EachStreamListStartsWithoutType",
         AviFile(videoStream + Strl(Chunk("strf", StrfVideo(4, 5)))),
         {"203 = 320", "204 = 240"}},
        {"AudioFormatLikeAWaveFormat", AviFile(audioStream), {"224 = 2", "225 = 22050"}},
        {"OtherListInHeaderListSteppedOver",
         AviFile(List("odml", Chunk("avih", Avih(1, 2)) + videoStream) + Chunk("avih", Avih(3, 4))),
         {"203 = 3", "204 = 4"}},
        {"StreamChunksOutsideAStreamListIgnored",
         AviFile(kVideoHeader + Chunk("strf", StrfVideo(1, 2)) + Name("Loose")),
         {}},
        {"HeaderChunksAtTopLevelIgnored", Riff("AVI ", Chunk("avih", Avih(1, 2)) + videoStream), {}},
        {"NameBytesAsText", AviFile(Strl(Chunk("strn", Bytes("A\0B\xE9", 4)))), {R"(172 "AB\x{E9}")"}},
        {"NameOfSizeZero", AviFile(Strl(Chunk("strn", ""))), {R"(172 "")"}},
        // A stream list whose chunk reaches past its end: the name is read up
        // to the list's end, where the header list goes on.
        {"ChunkBeyondTheStreamListsEnd",
         AviFile(ChunkSized("LIST", 4 + 8 + 2, "strl" + Chunk("strn", overhanging))),
         {R"(172 "ab")", "203 = 7", "204 = 9"}},
        // A stream list reaching past its header list ends there too: the
        // walk goes on after the header list, and reads the name only once.
        {"StreamListBeyondTheHeaderListsEnd",
         Riff("AVI ", ChunkSized("LIST", 4 + 12 + 8 + 3,
                                 "hdrl" + ChunkSized("LIST", 0x10000000, "strl" + Chunk("strn", "abc"))) +
                          List("INFO", Chunk("INAM", Z("After")))),
         {R"(172 "abc")", R"(187 "After")"}},
        // The name ends at the first byte past the end of the file.
        {"NamePastTheEnd", AviFile(Strl(ChunkSized("strn", 100, "Name"))), {R"(172 "Name")"}},
        // A field not wholly in the file is not emitted (the main
        // header's width and height stand at data offsets 32 and 36).
        {"MainHeaderHeightCut", AviFile(Chunk("avih", Avih(320, 240))).substr(0, 24 + 8 + 36 + 3), {"203 = 320"}},
        {"MainHeaderWidthCut", AviFile(Chunk("avih", Avih(320, 240))).substr(0, 24 + 8 + 32 + 3), {}},
        {"VideoHeightCut", AviFile(videoStream).substr(0, kAfterFirstStrh + 8 + 8 + 2), {"203 = 320"}},
        {"VideoWidthCut", AviFile(videoStream).substr(0, kAfterFirstStrh + 8 + 4 + 2), {}},
        {"AudioRateCut", AviFile(audioStream).substr(0, kAfterFirstStrh + 8 + 4 + 3), {"224 = 2"}},
        {"AudioChannelsCut", AviFile(audioStream).substr(0, kAfterFirstStrh + 8 + 2 + 1), {}},
        {"StreamHeaderCutInItsSize",
         AviFile(Strl(Name("A") + Name("B"))).substr(0, kFirstStreamChunk + 10 + 5),
         {R"(172 "A")"}},
        // A chunk whose end wraps ends the list it stands in with
        // status 0, so the enclosing list goes on.
        {"WrappedMainHeaderEndsTheHeaderList",
         AviFile(ChunkSized("avih", 0xFFFFFFFF, Avih(320, 240)) + Strl(Name("Skipped")), kNext),
         {R"(187 "Next")"}},
        {"WrappedNameEndsItsStreamList",
         AviFile(Strl(Name("A") + ChunkSized("strn", 0xFFFFFFFF, Z("x")) + Name("Skipped")) + Strl(Name("B"))),
         {R"(172 "A")", R"(172 "B")"}},
        {"WrappedStreamListEndsTheHeaderList",
         AviFile(ChunkSized("LIST", 0xFFFFFFF0, "strl" + Name("In")) + Chunk("avih", Avih(1, 2)), kNext),
         {R"(187 "Next")"}},
    };
}

class AviListCases : public testing::TestWithParam<PropertyCase> {};

TEST_P(AviListCases, YieldsTheStreamProperties)
{
    EXPECT_EQ(RunDocument(DirectEntryPoints(), GetParam().file, VW_FILE_ID_AVI).properties(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AviListCases, testing::ValuesIn(AviCases()), CaseName());

// The reader's first buffer holds bytes 4 to 2052; a seek past it is the
// host's. Each case puts the chunk under test at that edge and fails the
// host's Seek to `offset`.
constexpr size_t kBufferEnd = 4 + 2048;

std::vector<SeekFaultCase> SeekFaultCases()
{
    // Main header at the edge: its header ends at kBufferEnd.
    Bytes mainAtEdge =
        AviFile(Chunk("JUNK", Fill(kBufferEnd - 8 - 24 - 8)) + Chunk("avih", Avih(320, 240)) + Strl(Name("S")), kNext);
    // Stream format at the edge, after the stream header.
    auto formatAtEdge = [](const Bytes& header, const Bytes& format) {
        return AviFile(Strl(header + Chunk("JUNK", Fill(kBufferEnd - 8 - kAfterFirstStrh - 8)) + format + Name("S")),
                       kNext);
    };
    Bytes streamJunk = AviFile(Strl(Name("A") + Chunk("JUNK", Fill(3000)) + Name("B")) + Strl(Name("C")), kNext);
    Bytes headerJunk = AviFile(Chunk("JUNK", Fill(3000)) + Chunk("avih", Avih(1, 2)), kNext);
    return {
        // A failed step to the frame size ends the header list at once; the
        // walk goes on at its end.
        {"MainHeaderSeekFails",
         mainAtEdge,
         kBufferEnd + 32,
         {R"(187 "Next")"},
         {"203 = 320", "204 = 240", R"(172 "S")", R"(187 "Next")"}},
        // A failed step into a stream format yields no format; the stream
        // list goes on.
        {"VideoFormatSeekFails",
         formatAtEdge(kVideoHeader, Chunk("strf", StrfVideo(320, 240))),
         kBufferEnd + 4,
         {R"(172 "S")", R"(187 "Next")"},
         {"203 = 320", "204 = 240", R"(172 "S")", R"(187 "Next")"}},
        {"AudioFormatSeekFails",
         formatAtEdge(kAudioHeader, Chunk("strf", StrfAudio(2, 8000))),
         kBufferEnd + 2,
         {R"(172 "S")", R"(187 "Next")"},
         {"224 = 2", "225 = 8000", R"(172 "S")", R"(187 "Next")"}},
        // A failed seek to a chunk's end in a stream list stops the header
        // list too.
        {"StreamChunkEndSeekFails",
         streamJunk,
         kFirstStreamChunk + 10 + 8 + 3000,
         {R"(172 "A")", R"(187 "Next")"},
         {R"(172 "A")", R"(172 "B")", R"(172 "C")", R"(187 "Next")"}},
        {"HeaderChunkEndSeekFails",
         headerJunk,
         24 + 8 + 3000,
         {R"(187 "Next")"},
         {"203 = 1", "204 = 2", R"(187 "Next")"}},
    };
}

class AviSeekFault : public testing::TestWithParam<SeekFaultCase> {};

TEST_P(AviSeekFault, FailedSeekAsTheListsPrescribe)
{
    ExpectSeekFault(DirectEntryPoints(), GetParam(), VW_FILE_ID_AVI);
}

INSTANTIATE_TEST_SUITE_P(Cases, AviSeekFault, testing::ValuesIn(SeekFaultCases()), CaseName());

// The header list's status: a stream list's failure goes up through it.
std::vector<HandlerStatusCase> StatusCases()
{
    return {
        {"StreamChunkEndSeekFails",
         AviFile(Strl(Name("A") + Chunk("JUNK", Fill(3000)) + Name("B")) + Strl(Name("C"))),
         ParseHeaderList,
         {R"(172 "A")", R"(172 "B")", R"(172 "C")"},
         Lines{R"(172 "A")"},
         VW_FILE_ID_AVI},
    };
}

class AviStatus : public testing::TestWithParam<HandlerStatusCase> {};

TEST_P(AviStatus, StatusOfTheHandler) { ExpectHandlerStatus(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, AviStatus, testing::ValuesIn(StatusCases()), CaseName());

// A stream format's failed step is -1; another type reads nothing.
TEST(AviLists, StatusOfTheStreamFormat)
{
    MemoryIo io(AviFile(Strl(kVideoHeader + Chunk("strf", StrfVideo(320, 240)))));
    DocumentSession doc(DirectEntryPoints(), io);
    ASSERT_EQ(doc.Open(VW_FILE_ID_AVI), 0);
    const uint32_t formatData = kAfterFirstStrh + 8;
    ASSERT_EQ(BufSeek(doc.stream(), formatData, HOST_IO_SEEK_SET), 0);
    EXPECT_EQ(ParseStreamFormat(FourCc("txts"), 40, doc.proc()), 0);
    EXPECT_EQ(BufTell(doc.stream()), formatData);
    EXPECT_EQ(ParseStreamFormat(0, 40, doc.proc()), 0);
    EXPECT_EQ(BufTell(doc.stream()), formatData);
    // The reader holds nothing after the seek, so the step is the host's.
    io.fault = Fault{IoOp::Seek, io.Count(IoOp::Seek) + 1, FaultKind::Fail, false};
    EXPECT_EQ(ParseStreamFormat(FourCc("vids"), 40, doc.proc()), -1);
    EXPECT_EQ(doc.TakeProperties(), Lines{});
    ASSERT_EQ(BufSeek(doc.stream(), formatData, HOST_IO_SEEK_SET), 0);
    EXPECT_EQ(ParseStreamFormat(FourCc("vids"), 40, doc.proc()), 0);
    EXPECT_EQ(doc.TakeProperties(), (Lines{"203 = 320", "204 = 240"}));
}

} // namespace
} // namespace riffmeta::test
