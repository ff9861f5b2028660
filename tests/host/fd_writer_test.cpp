// DescriptorWriter: every byte in order whatever the sizes of the pieces,
// held pieces leave only on Flush, and a failed write is kept, not retried.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "fd_writer.h"

namespace riffmeta::host::test {
namespace {

// Everything written to a pipe, read on a thread so that no write blocks.
class PipeReader {
public:
    PipeReader()
    {
        EXPECT_EQ(pipe(fds_), 0);
        reader_ = std::thread([this] {
            char block[4096];
            for (ssize_t got; (got = read(fds_[0], block, sizeof block)) > 0;) text_.append(block, static_cast<size_t>(got));
        });
    }
    ~PipeReader()
    {
        if (fds_[1] >= 0) close(fds_[1]);
        if (reader_.joinable()) reader_.join();
        close(fds_[0]);
    }
    int fd() const { return fds_[1]; }
    // Closes the writing end and returns all that came through.
    std::string Finish()
    {
        close(fds_[1]);
        fds_[1] = -1;
        reader_.join();
        return text_;
    }

private:
    int fds_[2] = {-1, -1};
    std::thread reader_;
    std::string text_;
};

TEST(DescriptorWriter, KeepsEveryByteInOrderAcrossHeldAndDirectPieces)
{
    // A buffer of 64 bytes and direct writes from 16: pieces below, at and
    // above both bounds, and one far larger than a pipe holds at once.
    const std::vector<std::vector<size_t>> cases = {
        {1, 2, 3},          {15, 16, 17},   {63, 1, 64, 65}, {16, 1, 16, 1},
        {10, 10, 10, 10, 10, 10, 10}, {200000, 3, 70000}, {0, 5, 0},
    };
    for (const std::vector<size_t>& sizes : cases) {
        PipeReader pipe;
        DescriptorWriter writer(pipe.fd(), 64, 16);
        std::string expected;
        char next = 'a';
        for (size_t size : sizes) {
            std::string piece(size, next);
            next = next == 'z' ? 'a' : static_cast<char>(next + 1);
            writer.Write(piece);
            expected += piece;
        }
        EXPECT_TRUE(writer.Flush());
        EXPECT_EQ(writer.error(), 0);
        EXPECT_EQ(pipe.Finish(), expected) << "pieces of " << ::testing::PrintToString(sizes);
    }
}

TEST(DescriptorWriter, HeldPiecesLeaveOnFlushAndLargeOnesAtOnce)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    char block[256];
    {
        DescriptorWriter writer(fds[1], 64, 16);
        writer.Write("held");
        EXPECT_EQ(read(fds[0], block, sizeof block), -1); // nothing yet
        EXPECT_EQ(errno, EAGAIN);
        writer.Write(std::string(20, 'x')); // direct: what was held goes first
        ASSERT_EQ(read(fds[0], block, sizeof block), 24);
        EXPECT_EQ(std::string(block, 24), "held" + std::string(20, 'x'));
        writer.Write("tail");
        EXPECT_TRUE(writer.Flush());
        ASSERT_EQ(read(fds[0], block, sizeof block), 4);
        EXPECT_EQ(std::string(block, 4), "tail");
    }
    close(fds[0]);
    close(fds[1]);
}

TEST(DescriptorWriter, TheFirstFailureIsKeptAndNothingMoreIsWritten)
{
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full here";
    DescriptorWriter writer(full, 64, 16);
    writer.Write("small"); // held: no error yet
    EXPECT_EQ(writer.error(), 0);
    writer.Write(std::string(100, 'x'));
    EXPECT_EQ(writer.error(), ENOSPC);
    EXPECT_FALSE(writer.Flush());
    close(full);

    // A closed descriptor: the error is its own, and it stays the first.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    close(fds[1]);
    DescriptorWriter closed(fds[1], 64, 16);
    closed.Write(std::string(100, 'y'));
    EXPECT_EQ(closed.error(), EBADF);
    closed.Write(std::string(100, 'y'));
    EXPECT_FALSE(closed.Flush());
    EXPECT_EQ(closed.error(), EBADF);
}

} // namespace
} // namespace riffmeta::host::test
