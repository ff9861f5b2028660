// The descriptor HostIo: positions in user space, the saturated 32-bit
// Tell, the head block, and a sparse file above 4 GiB read through it.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "file_io.h"
#include "host_test_util.h"
#include "reader.h"
#include "riff_builder.h"

namespace riffmeta::host::test {
namespace {

using namespace riffmeta::test; // the RIFF builder
using Lines = std::vector<std::string>;

TEST(FileHostIo, PositionsInUserSpaceAndTheSaturated32BitTell)
{
    ScratchDir dir;
    std::string path = dir.Write("ten", "0123456789");
    UniqueFd fd(::open(path.c_str(), O_RDONLY));
    ASSERT_TRUE(fd.valid());
    FileHostIo file(fd.get());
    HostIo* io = file.io();

    EXPECT_EQ(io->GetInfo(io, HOST_IO_QUERY_64BIT, nullptr), 0);
    EXPECT_NE(io->GetInfo(io, 1, nullptr), 0);
    uint8_t buffer[8] = {};
    uint32_t got = 0;
    ASSERT_EQ(io->Seek(io, HOST_IO_SEEK_SET, 3), 0);
    ASSERT_EQ(io->Read(io, buffer, 4, &got), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "3456");
    uint32_t position = 0;
    io->Tell(io, &position);
    EXPECT_EQ(position, 7u);
    ASSERT_EQ(io->Seek(io, HOST_IO_SEEK_END, 0), 0); // the module's way to the length
    io->Tell(io, &position);
    EXPECT_EQ(position, 10u);
    ASSERT_EQ(io->Read(io, buffer, 4, &got), 0);
    EXPECT_EQ(got, 0u);                                                       // end of file
    EXPECT_NE(io->Seek(io, HOST_IO_SEEK_CUR, static_cast<uint32_t>(-11)), 0); // before the start
    EXPECT_EQ(io->Seek(io, HOST_IO_SEEK_CUR, static_cast<uint32_t>(-2)), 0);
    io->Tell(io, &position);
    EXPECT_EQ(position, 8u);

    ASSERT_EQ(io->Seek64(io, HOST_IO_SEEK_SET, int64_t{5} << 30), 0);
    int64_t position64 = 0;
    io->Tell64(io, &position64);
    EXPECT_EQ(position64, int64_t{5} << 30);
    io->Tell(io, &position);
    EXPECT_EQ(position, kTellSaturated);
    ASSERT_EQ(io->Seek64(io, HOST_IO_SEEK_SET, 0xFFFFFFFFll), 0);
    io->Tell(io, &position);
    EXPECT_EQ(position, 0xFFFFFFFFu);
    ASSERT_EQ(io->Seek(io, HOST_IO_SEEK_SET, 0xFFFFFFF0u), 0); // an unsigned 32-bit position
    io->Tell64(io, &position64);
    EXPECT_EQ(position64, 0xFFFFFFF0ll);

    HostIo* opened = io;
    EXPECT_NE(io->Open(&opened, HOST_IO_OPEN_PATH, "/etc/passwd", HOST_IO_OPEN_FLAGS), 0);
    EXPECT_EQ(opened, nullptr);
    EXPECT_NE(io->Write(io, buffer, 1, &got), 0);
}

// The head block serves the Reads inside it without a pread; a Read that
// runs past its end is short, and the next one preads from where it stopped.
TEST(FileHostIo, TheHeadBlockServesReadsInsideIt)
{
    Bytes content;
    for (int i = 0; i < 10000; ++i) content += static_cast<char>((i * 7) % 251);
    ScratchDir dir;
    std::string path = dir.Write("pattern", content);
    UniqueFd fd(::open(path.c_str(), O_RDONLY));
    ASSERT_TRUE(fd.valid());
    auto bytes = reinterpret_cast<const uint8_t*>(content.data());
    // A length unlike the file's: a Seek from the end answers with it, not fstat.
    FileHostIo file(fd.get(), 12345, {bytes, kHeadBlockBytes}, false);
    HostIo* io = file.io();
    std::vector<uint8_t> buffer(4096);
    uint32_t got = 0;
    auto read = [&](uint32_t count) {
        EXPECT_EQ(io->Read(io, buffer.data(), count, &got), 0);
        return std::string(reinterpret_cast<char*>(buffer.data()), got);
    };
    struct Step {
        uint32_t position, count;
        uint32_t expectedBytes;
        uint64_t preadsAfter;
    } steps[] = {
        {4, 2048, 2048, 0},    // the module's first Read: inside the block
        {3000, 2048, 1096, 0}, // runs past the end: only the block's part
        {4096, 2048, 2048, 1}, // where it stopped: a pread
        {4000, 96, 96, 1},     // ends exactly at the block's end
        {9000, 2048, 1000, 2}, // beyond the block: a pread up to the file's end
        {10000, 16, 0, 3},     // at the end: a pread finds nothing
    };
    for (const Step& step : steps) {
        ASSERT_EQ(io->Seek(io, HOST_IO_SEEK_SET, step.position), 0);
        std::string data = read(step.count);
        EXPECT_EQ(data, content.substr(step.position, step.expectedBytes)) << step.position;
        EXPECT_EQ(file.counts.preads, step.preadsAfter) << step.position;
        uint32_t position = 0;
        io->Tell(io, &position);
        EXPECT_EQ(position, step.position + step.expectedBytes);
    }
    EXPECT_EQ(file.counts.Reads(), std::size(steps));
    ASSERT_EQ(io->Seek(io, HOST_IO_SEEK_END, 0), 0);
    int64_t end = 0;
    io->Tell64(io, &end);
    EXPECT_EQ(end, 12345);

    // A file shorter than the block is all in it: no Read needs a pread.
    FileHostIo small(fd.get(), 100, {bytes, 100}, true);
    io = small.io();
    ASSERT_EQ(io->Seek(io, HOST_IO_SEEK_SET, 50), 0);
    EXPECT_EQ(read(2048), content.substr(50, 50));
    EXPECT_EQ(read(2048), "");
    ASSERT_EQ(io->Seek64(io, HOST_IO_SEEK_SET, 5000), 0);
    EXPECT_EQ(read(2048), "");
    EXPECT_EQ(small.counts.preads, 0u);
    EXPECT_EQ(small.counts.Reads(), 3u);
}

// A camcorder-style AVI over 4 GiB: the first form holds the header list,
// 3.25 GiB of movie data and an INFO list after it; the rest of the file is
// a further form the module does not reach. The title comes from beyond
// 3 GiB, which the walk reaches only because Tell reports the saturated
// length rather than the length modulo 4 GiB (1 GiB here).
TEST(FileHostIo, SparseFileAboveFourGiBYieldsItsFirstForm)
{
    ScratchDir dir;
    std::string path = dir.path() + "/long.avi";
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
    ASSERT_TRUE(fd.valid());
    const uint64_t fileSize = uint64_t{5} << 30;
    Bytes hdrl = List("hdrl", Chunk("avih", Avih(1920, 1080)));
    const uint32_t moviStart = 12 + static_cast<uint32_t>(hdrl.size());
    const uint32_t infoStart = 0xD0000000u;
    const uint32_t moviDataSize = infoStart - moviStart - 8;
    Bytes info = List("INFO", Chunk("INAM", Z("Long take")));
    const uint32_t formEnd = infoStart + static_cast<uint32_t>(info.size());
    Bytes head = "RIFF" + Le32(formEnd - 8) + "AVI " + hdrl + "LIST" + Le32(moviDataSize) + "movi";
    ASSERT_EQ(::pwrite(fd.get(), head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::pwrite(fd.get(), info.data(), info.size(), infoStart), static_cast<ssize_t>(info.size()));
    Bytes next = "RIFF" + Le32(16) + "AVIX" + List("INFO", Chunk("INAM", Z("Later")));
    ASSERT_EQ(::pwrite(fd.get(), next.data(), next.size(), formEnd), static_cast<ssize_t>(next.size()));
    if (::ftruncate(fd.get(), static_cast<off_t>(fileSize)) != 0) GTEST_SKIP() << "no sparse files here";

    FileResult result = ReadFile(TheModule(), path);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.identification->fileSize, fileSize);
    EXPECT_FALSE(result.identification->truncated);
    EXPECT_EQ(Render(result), (Lines{"frame_width = 1920", "frame_height = 1080", "title \"Long take\""}));
    // The movie data was stepped over, not read.
    EXPECT_LT(result.hostReads, 10u);
}

} // namespace
} // namespace riffmeta::host::test
