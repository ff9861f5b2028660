// Chunk headers as the walk reads them: the end computed once, in 64 bits
// (the walk refuses one that 32-bit positions cannot reach), and the headers
// that are refused (cut off, read across a failed Read).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation_support.h"
#include "memory_io.h"
#include "riff/chunk_walk.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

struct HeaderCase {
    const char* name;
    std::string bytes;                 // from position 12 to the end of the file
    std::optional<ChunkHeader> header; // nullopt: refused
};

TEST(ChunkHeader, EndIsComputedOnceInSixtyFourBits)
{
    BufferOption option;
    const HeaderCase cases[] = {
        {"fmt, size 16", "fmt " + Le32(16) + std::string(16, 'x'), ChunkHeader{0x666D7420, 16, 36}},
        {"odd size: the pad byte counts", "fmt " + Le32(5), ChunkHeader{0x666D7420, 5, 26}},
        {"size 0", "data" + Le32(0), ChunkHeader{0x64617461, 0, 20}},
        {"end at 2^32 - 2, the last even position", "LIST" + Le32(0xFFFFFFEA),
         ChunkHeader{0x4C495354, 0xFFFFFFEA, 0xFFFFFFFE}},
        {"odd size whose pad byte reaches 2^32", "LIST" + Le32(0xFFFFFFEB),
         ChunkHeader{0x4C495354, 0xFFFFFFEB, 0x100000000}},
        {"size 2^32 - 1 does not wrap to 20", "LIST" + Le32(0xFFFFFFFF),
         ChunkHeader{0x4C495354, 0xFFFFFFFF, 0x100000014}},
        {"size 2^32 - 2 does not wrap to 18", "LIST" + Le32(0xFFFFFFFE),
         ChunkHeader{0x4C495354, 0xFFFFFFFE, 0x100000012}},
        {"entirely past the end", "", std::nullopt},
        {"cut after two id bytes", "LI", std::nullopt},
        {"cut inside the size", "LIST" + std::string("\x04\x00", 2), std::nullopt},
    };
    // Read through a refill, or with the header already buffered.
    for (const HeaderCase& c : cases)
        for (bool buffered : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (buffered ? ", buffered" : ", through a refill"));
            MemoryIo io(std::string(12, '\0') + c.bytes);
            OwnedReader reader(io);
            if (buffered) {
                ASSERT_EQ(BufGetByte(reader.get()), 0);
            }
            ASSERT_EQ(BufSeek(reader.get(), 12, 0), 0);
            ChunkHeader header = {1, 2, 3};
            bool read = ReadChunkHeader(&header, reader.get());
            ASSERT_EQ(read, c.header.has_value());
            if (read) {
                EXPECT_EQ(header.id, c.header->id) << std::hex << header.id;
                EXPECT_EQ(header.size, c.header->size) << std::hex << header.size;
                EXPECT_EQ(header.end, c.header->end) << std::hex << header.end;
                EXPECT_EQ(BufTell(reader.get()), 20u);
            }
        }
}

// A Read that fails once inside the header and then succeeds again: the
// bytes that follow are shifted by one, so the header is not the file's.
TEST(ChunkHeader, ReadAcrossAFailedReadIsRefused)
{
    BufferOption option;
    for (int failedByte = 0; failedByte < 8; ++failedByte) {
        SCOPED_TRACE(failedByte);
        MemoryIo io("fmt " + Le32(16) + std::string(16, 'x'));
        OwnedReader reader(io);
        reader->capacity = 1; // one Read per byte
        io.fault = {IoOp::Read, io.Count(IoOp::Read) + 1 + failedByte, FaultKind::Fail, false};
        ChunkHeader header;
        EXPECT_FALSE(ReadChunkHeader(&header, reader.get()));
    }
}

} // namespace
} // namespace riffmeta::test
