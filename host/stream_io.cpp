// The nine HostIo operations over a forward-only descriptor. As for files,
// Open, Write and every query but the 64-bit one are refused.
#include "stream_io.h"

#include "io_position.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace riffmeta::host {
namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFailed = -1;

StreamHostIo* Self(HostIo* io) { return reinterpret_cast<StreamHostIo*>(io); }

// Origin 2 counts from the stream's length once its end was seen, else from
// the length assumed for it, if any.
std::optional<int64_t> End(const StreamHostIo& self)
{
    if (self.atEnd) return static_cast<int64_t>(self.taken);
    if (!self.assumedSize) return std::nullopt;
    return static_cast<int64_t>(*self.assumedSize);
}

using Position = PositionRoutines<Self, End>;

std::string Mebibytes(size_t bytes)
{
    if (bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

int32_t Close(HostIo*) { return kOk; }

int32_t Read(HostIo* io, uint8_t* buffer, uint32_t count, uint32_t* bytesRead)
{
    StreamHostIo* self = Self(io);
    *bytesRead = 0;
    ++self->readCalls;
    if (self->position < self->keptFrom()) {
        self->failure = "cannot seek back to byte " + std::to_string(self->position) +
                        " of the stream: only its last " + Mebibytes(self->keptBytes()) + " read are kept";
        return kFailed;
    }
    // At most a window's worth, so that the bytes asked for are still kept
    // when they are copied; a short Read is within the contract.
    size_t wanted = std::min<size_t>(count, self->keptBytes());
    if (!self->TakeUpTo(self->position + wanted)) return kFailed;
    size_t copied = self->CopyKept(self->position, buffer, wanted);
    self->position += copied;
    *bytesRead = static_cast<uint32_t>(copied);
    return kOk;
}

} // namespace

static_assert(std::is_standard_layout_v<StreamHostIo>);
static_assert(offsetof(StreamHostIo, ops) == 0);

StreamHostIo::StreamHostIo(int descriptor, size_t keptBytes, uint64_t budgetBytes)
    : ops{Close,           Read,
          RefuseWrite,     Position::Seek,
          Position::Tell,  AnswerOnly64BitQuery,
          RefuseOpen,      Position::Seek64,
          Position::Tell64},
      fd(descriptor), position(0), taken(0), atEnd(false), lastErrno(0), readCalls(0), budget(budgetBytes),
      ring(std::max<size_t>(1, keptBytes))
{}

bool StreamHostIo::TakeUpTo(uint64_t offset)
{
    // One byte past the budget tells a stream that ends there from one that
    // goes on.
    offset = std::min(offset, budget == UINT64_MAX ? budget : budget + 1);
    while (taken < offset && !atEnd) {
        size_t index = static_cast<size_t>(taken % ring.size());
        size_t room = std::min<uint64_t>(ring.size() - index, offset - taken);
        ssize_t got = ::read(fd, ring.data() + index, room);
        if (got > 0) {
            taken += static_cast<uint64_t>(got);
        } else if (got == 0) {
            atEnd = true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd wait{fd, POLLIN, 0}; // a descriptor left non-blocking by whoever started us
            ::poll(&wait, 1, -1);
        } else if (errno != EINTR) {
            lastErrno = errno;
            return false;
        }
    }
    if (taken > budget) {
        failure = "the stream goes on past " + std::to_string(budget) +
                  " bytes, the longest a RIFF file can be: not read further";
        return false;
    }
    return true;
}

size_t StreamHostIo::CopyKept(uint64_t offset, uint8_t* out, size_t count) const
{
    if (offset < keptFrom() || offset >= taken) return 0;
    size_t total = static_cast<size_t>(std::min<uint64_t>(count, taken - offset));
    size_t copied = 0;
    while (copied < total) {
        size_t index = static_cast<size_t>((offset + copied) % ring.size());
        size_t piece = std::min(total - copied, ring.size() - index);
        std::memcpy(out + copied, ring.data() + index, piece);
        copied += piece;
    }
    return copied;
}

bool StreamHostIo::Drain() { return TakeUpTo(UINT64_MAX); }

} // namespace riffmeta::host
