// The forward-only HostIo over a pipe: reads ahead read and discard, seeks
// back inside the kept window are served from it, a seek back past it fails
// with a reason naming the bound, and the length is known once the end is.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "stream_io.h"

namespace riffmeta::host::test {
namespace {

// A pipe whose writer sends `bytes` from a thread of its own, so that the
// reader meets a writer still writing.
class FedPipe {
public:
    explicit FedPipe(std::string bytes)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        readEnd_ = fds[0];
        writer_ = std::thread([fd = fds[1], bytes = std::move(bytes)] {
            size_t at = 0;
            while (at < bytes.size()) {
                // Small pieces: a Read meets a short pipe more than once.
                ssize_t put = ::write(fd, bytes.data() + at, std::min<size_t>(bytes.size() - at, 1000));
                if (put <= 0) break;
                at += static_cast<size_t>(put);
            }
            ::close(fd);
        });
    }
    ~FedPipe()
    {
        ::close(readEnd_); // a writer still blocked gets EPIPE
        writer_.join();
    }
    int fd() const { return readEnd_; }

private:
    int readEnd_ = -1;
    std::thread writer_;
};

std::string Numbered(size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

std::string ReadAt(HostIo* io, uint64_t offset, uint32_t count, int32_t* status = nullptr)
{
    EXPECT_EQ(io->Seek64(io, HOST_IO_SEEK_SET, static_cast<int64_t>(offset)), 0);
    std::string out(count, '\0');
    uint32_t got = 0;
    int32_t result = io->Read(io, reinterpret_cast<uint8_t*>(out.data()), count, &got);
    if (status != nullptr) *status = result;
    out.resize(got);
    return out;
}

TEST(StreamHostIo, ForwardStepsBackwardSeeksAndTheKeptBound)
{
    const std::string bytes = Numbered(100000);
    FedPipe pipe(bytes);
    StreamHostIo stream(pipe.fd(), 4096);
    HostIo* io = stream.io();

    EXPECT_EQ(ReadAt(io, 0, 100), bytes.substr(0, 100));
    // A step forward over "sample data": read and discarded up to the target.
    EXPECT_EQ(ReadAt(io, 50000, 100), bytes.substr(50000, 100));
    EXPECT_EQ(stream.taken, 50100u);
    // Back inside the kept window: from memory, nothing more is taken.
    EXPECT_EQ(ReadAt(io, 47000, 3000), bytes.substr(47000, 3000));
    EXPECT_EQ(stream.taken, 50100u);
    // A Read larger than the window gets at most the window.
    EXPECT_EQ(ReadAt(io, 60000, 10000), bytes.substr(60000, 4096));
    // Back past the window: a failure whose reason names the bound.
    int32_t status = 0;
    EXPECT_EQ(ReadAt(io, 100, 10, &status), "");
    EXPECT_NE(status, 0);
    EXPECT_EQ(stream.failure, "cannot seek back to byte 100 of the stream: only its last 4096 bytes read are kept");
    EXPECT_EQ(stream.lastErrno, 0);
    // Past the end: 0 bytes and no failure; the length is then known.
    status = -5;
    EXPECT_EQ(ReadAt(io, 200000, 10, &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(stream.atEnd);
    EXPECT_EQ(io->Seek(io, HOST_IO_SEEK_END, 0), 0);
    uint32_t length = 0;
    EXPECT_EQ(io->Tell(io, &length), 0);
    EXPECT_EQ(length, bytes.size());
}

TEST(StreamHostIo, TheLengthBeforeAndAfterTheEnd)
{
    const std::string bytes = Numbered(30000);
    FedPipe pipe(bytes);
    StreamHostIo stream(pipe.fd());
    HostIo* io = stream.io();
    // No end seen and no length assumed: a Seek from the end fails.
    EXPECT_NE(io->Seek(io, HOST_IO_SEEK_END, 0), 0);
    stream.assumedSize = 0xFFFFFFFFu;
    EXPECT_EQ(io->Seek(io, HOST_IO_SEEK_END, 0), 0);
    uint32_t length = 0;
    EXPECT_EQ(io->Tell(io, &length), 0);
    EXPECT_EQ(length, 0xFFFFFFFFu);
    EXPECT_EQ(ReadAt(io, 12, 20), bytes.substr(12, 20));
    ASSERT_TRUE(stream.Drain());
    EXPECT_EQ(stream.taken, bytes.size());
    EXPECT_EQ(io->Seek(io, HOST_IO_SEEK_END, -10), 0);
    EXPECT_EQ(io->Tell(io, &length), 0);
    EXPECT_EQ(length, bytes.size() - 10);
    // The last bytes are still kept after the drain.
    EXPECT_EQ(ReadAt(io, bytes.size() - 10, 100), bytes.substr(bytes.size() - 10));
    // What the module never needs is refused, as for files.
    EXPECT_NE(io->Write(io, nullptr, 0, nullptr), 0);
    HostIo* opened = io;
    EXPECT_NE(io->Open(&opened, 1, "x", 1), 0);
    EXPECT_EQ(opened, nullptr);
}

TEST(StreamHostIo, AFailingDescriptorIsAReadFailure)
{
    // A descriptor open for writing only: every read fails with EBADF.
    int fd = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(fd, 0);
    StreamHostIo stream(fd);
    int32_t status = 0;
    EXPECT_EQ(ReadAt(stream.io(), 0, 10, &status), "");
    EXPECT_NE(status, 0);
    EXPECT_EQ(stream.lastErrno, EBADF);
    EXPECT_FALSE(stream.Drain());
    ::close(fd);
}

} // namespace
} // namespace riffmeta::host::test
