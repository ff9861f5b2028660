// After VwLocalUp has made the reader, a document is opened, walked, read
// and closed without a single allocation from the process heap.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "direct_entry_points.h"
#include "platform/process_heap_control.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

// A corpus file that cannot be opened gives an empty string, not an error; the test's check for an
// empty file turns that into a failure.
std::string CorpusBytes(const char* name)
{
    std::ifstream in(std::string(RIFFMETA_CORPUS_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Allocation, NoneAfterLocalUp)
{
    // The documents differ in what the walk meets: short texts and one of 5000 bytes, nested
    // lists, and sizes declared as 0xFFFFFFFF with only 9 bytes of data behind them.
    const struct {
        const char* name;
        Bytes file;
        int16_t fileId;
    } documents[] = {
        {"wave",
         Riff("WAVE", Chunk("fmt ", Fmt(2, 44100)) + Chunk("data", Fill(10000)) +
                          List("INFO", Chunk("INAM", Z("Song")) + Chunk("ICMT", Fill(5000, 'c')))),
         VW_FILE_ID_WAVE},
        {"avi",
         Riff("AVI ", List("hdrl", Chunk("avih", Avih(320, 240)) +
                                       List("strl", Chunk("strh", Strh("vids")) + Chunk("strf", StrfVideo(320, -240)) +
                                                        Chunk("strn", Z("Video"))))),
         VW_FILE_ID_AVI},
        {"exif", Riff("AVI ", List("exif", Chunk("eucm", Bytes("UNICODE\0H\0i\0", 12)) + Chunk("ecor", Z("Maker")))),
         VW_FILE_ID_AVI},
        {"cut short",
         RiffSized("WAVE", 0xFFFFFFFF, Chunk("fmt ", Fmt(1, 8000)) + ChunkSized("data", 0xFFFFFFFF, Fill(9))),
         VW_FILE_ID_WAVE},
        {"corpus avi", CorpusBytes("ffmpeg-named-streams.avi"), VW_FILE_ID_AVI},
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d.name);
        ASSERT_FALSE(d.file.empty());
        MemoryIo io(d.file);
        DocumentSession doc(DirectEntryPoints(), io);
        ASSERT_NE(doc.stream(), nullptr);
        doc.host.calls.reserve(100000); // the recorder's own memory is not the heap's
        // Counted only once the session has its reader, so what making the reader allocates stays
        // out of the difference.
        const ProcessHeapCounts before = ProcessHeapGetCounts();
        // The second round opens again after a Close, so an allocation made only on reopening is
        // counted too.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(doc.Open(d.fileId), 0);
            doc.Section();
            doc.Read();
            doc.Close();
        }
        const ProcessHeapCounts after = ProcessHeapGetCounts();
        EXPECT_EQ(after.allocations, before.allocations);
        // Releases must match as well: freeing a block that is older than the first count would
        // not show in the allocations.
        EXPECT_EQ(after.releases, before.releases);
        EXPECT_EQ(after.failures, before.failures);
        EXPECT_GT(doc.host.calls.size(), 4u); // the walk did emit
    }
}

// The heap answers nothing after LocalUp: a document still goes through.
TEST(Allocation, DocumentGoesThroughWithTheHeapExhausted)
{
    MemoryIo io(Riff("WAVE", Chunk("fmt ", Fmt(2, 44100))));
    DocumentSession doc(DirectEntryPoints(), io);
    ASSERT_NE(doc.stream(), nullptr);
    // Set only after the session is made, since the reader comes from the heap. Up to the reset
    // below the checks are EXPECTs: an ASSERT that failed here would leave the test with the heap
    // still failing for the tests after it.
    ProcessHeapFailFrom(1);
    EXPECT_EQ(doc.Open(), 0);
    doc.Section();
    doc.Close();
    ProcessHeapFailFrom(0);
    // The two arguments of Fmt, 2 and 44100, come back, so the format was really read.
    EXPECT_EQ(doc.TakeProperties(), (std::vector<std::string>{"224 = 2", "225 = 44100"}));
}

} // namespace
} // namespace riffmeta::test
