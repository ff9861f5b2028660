// The forward-only HostIo over a pipe: reads ahead read and discard, seeks
// back inside the kept window are served from it, a seek back past it fails
// with a reason naming the bound, and the length is known once the end is.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "host_test_util.h"
#include "reader.h"
#include "riff_builder.h"
#include "stdin_source.h"
#include "stream_io.h"

namespace riffmeta::host::test {
namespace {

// For a writer thread: a write to a pipe whose reader is gone fails with
// EPIPE instead of killing the test program (the signal, sent to this
// thread only, is dropped when it ends).
void BlockBrokenPipe()
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
}

// A pipe whose writer sends `bytes` from a thread of its own, so that the
// reader meets a writer still writing; `endless`: then zeros until the
// reader closes it.
class FedPipe {
public:
    explicit FedPipe(std::string bytes, bool endless = false)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        readEnd_ = fds[0];
        writer_ = std::thread([fd = fds[1], bytes = std::move(bytes), endless]() mutable {
            BlockBrokenPipe();
            for (size_t at = 0;;) {
                if (at == bytes.size()) {
                    if (!endless) break;
                    bytes.assign(65536, '\0');
                    at = 0;
                }
                // Small pieces (but endless zeros): a Read meets a short pipe more than once.
                ssize_t put =
                    ::write(fd, bytes.data() + at, std::min<size_t>(bytes.size() - at, endless ? 65536 : 1000));
                if (put <= 0) break; // EPIPE: the reader is done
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

// The budget: a stream is read up to it; one that goes on past it fails
// with a reason, whether a Read or the drain meets it; one that ends at it
// is whole.
TEST(StreamHostIo, TheBudgetEndsAStreamThatGoesOn)
{
    const std::string bytes = Numbered(30000);
    {
        FedPipe pipe(bytes);
        StreamHostIo stream(pipe.fd(), 4096, 20000);
        EXPECT_EQ(ReadAt(stream.io(), 15000, 100), bytes.substr(15000, 100));
        int32_t status = 0;
        EXPECT_EQ(ReadAt(stream.io(), 25000, 100, &status), "");
        EXPECT_NE(status, 0);
        EXPECT_EQ(stream.failure,
                  "the stream goes on past 20000 bytes, the longest a RIFF file can be: not read further");
        EXPECT_EQ(stream.taken, 20001u);
    }
    {
        FedPipe pipe(bytes);
        StreamHostIo stream(pipe.fd(), 4096, 29999);
        EXPECT_FALSE(stream.Drain());
        EXPECT_FALSE(stream.atEnd);
        EXPECT_NE(stream.failure, "");
    }
    {
        FedPipe pipe(bytes);
        StreamHostIo stream(pipe.fd(), 4096, bytes.size());
        EXPECT_TRUE(stream.Drain());
        EXPECT_TRUE(stream.atEnd);
        EXPECT_EQ(stream.failure, "");
        EXPECT_EQ(stream.taken, bytes.size());
    }
}

// Standard input that never ends: a RIFF head followed by zeros is read to
// the budget and keeps what the module found before it; a head that is no
// WAVE or AVI ends at the first block.
TEST(StandardInput, AnEndlessStreamStopsAtItsHeadOrItsBudget)
{
    using namespace riffmeta::test;
    Reader reader(TheModule());
    const std::string wave = Riff("WAVE", Chunk("fmt ", Fmt(2, 8000)) + List("INFO", Chunk("INAM", Z("endless"))));
    struct Case {
        std::string head;
        std::string kind;
        size_t properties;
    } cases[] = {
        // Form and data sizes that say "to the end", as a writer on a pipe leaves them.
        {RiffSized("WAVE", 0xFFFFFFFFu,
                   Chunk("fmt ", Fmt(2, 8000)) + List("INFO", Chunk("INAM", Z("endless"))) +
                       ChunkSized("data", 0xFFFFFFFFu)),
         "io", 3},
        // Zeros read as chunk headers of zero length, one after another.
        {wave.substr(0, 4) + Le32(0xFFFFFFFFu) + wave.substr(8), "io", 3},
        {"", "not_riff", 0},
        {"RIFF\xFF\xFF\xFF\xFFWEBP", "other_riff", 0},
    };
    for (const Case& c : cases) {
        FedPipe pipe(c.head, true);
        StandardInputSource source(pipe.fd(), kStreamKeptBytes, 1 << 20);
        FileResult result = reader.Read(source, "-");
        EXPECT_EQ(result.errorKind, c.kind) << result.error;
        EXPECT_EQ(result.properties.size(), c.properties) << c.kind;
        if (c.kind == "io") {
            EXPECT_EQ(result.error,
                      "the stream goes on past 1048576 bytes, the longest a RIFF file can be: not read further");
        }
    }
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
