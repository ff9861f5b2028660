// The nine HostIo operations over the caller's callbacks. Positions are the
// module's own until a Read needs bytes past the first block; Open, Write
// and every query but the 64-bit one are refused, as for a file.
#include "callback_io.h"

#include "io_position.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace riffmeta::host {
namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFailed = -1;
// The most one read callback is asked for: a module refill is at most its
// buffer (64 MiB), but a caller's stream need not take that in one go.
constexpr size_t kMaxCallbackRead = size_t{1} << 20;

CallbackHostIo* Self(HostIo* io) { return reinterpret_cast<CallbackHostIo*>(io); }

std::optional<int64_t> End(const CallbackHostIo& self) { return static_cast<int64_t>(self.size); }

using Position = PositionRoutines<Self, End>;

int32_t Close(HostIo*) { return kOk; } // the stream is the caller's

int32_t Read(HostIo* io, uint8_t* buffer, uint32_t count, uint32_t* bytesRead)
{
    CallbackHostIo* self = Self(io);
    *bytesRead = 0;
    ++self->readCalls;
    // A Read that begins in the first block gets what lies inside it; the
    // module's next refill starts where it ended.
    if (self->position < self->head.size()) {
        size_t served = std::min<size_t>(count, self->head.size() - static_cast<size_t>(self->position));
        std::memcpy(buffer, self->head.data() + self->position, served);
        self->position += served;
        *bytesRead = static_cast<uint32_t>(served);
        return kOk;
    }
    if (self->position >= self->size) return kOk; // the end: 0 bytes
    size_t wanted = static_cast<size_t>(std::min<uint64_t>(count, self->size - self->position));
    size_t got = 0;
    bool read = self->ReadAt(self->position, buffer, wanted, got);
    self->position += got;
    *bytesRead = static_cast<uint32_t>(got);
    return read ? kOk : kFailed;
}

} // namespace

static_assert(std::is_standard_layout_v<CallbackHostIo>);
static_assert(offsetof(CallbackHostIo, ops) == 0);

CallbackHostIo::CallbackHostIo(const riffmeta_io& io)
    : ops{Close,           Read,
          RefuseWrite,     Position::Seek,
          Position::Tell,  AnswerOnly64BitQuery,
          RefuseOpen,      Position::Seek64,
          Position::Tell64},
      callbacks(io)
{}

bool CallbackHostIo::Begin()
{
    int64_t length = callbacks.size(callbacks.user);
    if (length < 0) {
        failure = length == -1 ? std::string("the length of the data cannot be told (the size callback failed)")
                               : "the length of the data cannot be told (the size callback returned " +
                                     std::to_string(length) + ")";
        return false;
    }
    size = static_cast<uint64_t>(length);
    size_t wanted = static_cast<size_t>(std::min<uint64_t>(headBlock.size(), size));
    size_t got = 0;
    bool read = ReadAt(0, headBlock.data(), wanted, got);
    head = std::span<const uint8_t>(headBlock.data(), got);
    return read;
}

bool CallbackHostIo::ReadAt(uint64_t offset, uint8_t* buffer, size_t count, size_t& got)
{
    got = 0;
    if (!callerPositionKnown || callerPosition != offset) {
        // Only 0 says the stream stands at `offset`; any other answer (a
        // position, a count) leaves it unknown, so the bytes read next could
        // be others than the module asked for.
        if (int status = callbacks.seek(callbacks.user, offset); status != 0) {
            callerPositionKnown = false;
            if (failure.empty()) {
                failure = status == -1 ? "seek error: the seek callback failed at offset " + std::to_string(offset)
                                       : "seek error: the seek callback returned " + std::to_string(status) +
                                             ", not 0, at offset " + std::to_string(offset);
            }
            return false;
        }
        callerPosition = offset;
        callerPositionKnown = true;
    }
    while (got < count) {
        size_t ask = std::min(count - got, kMaxCallbackRead);
        int64_t n = callbacks.read(callbacks.user, buffer + got, ask);
        if (n < 0 || static_cast<uint64_t>(n) > ask) {
            callerPositionKnown = false;
            if (failure.empty()) {
                const std::string at = " at offset " + std::to_string(offset + got);
                failure = n == -1 ? "read error: the read callback failed" + at
                          : n < 0 ? "read error: the read callback returned " + std::to_string(n) + at
                                  : "read error: the read callback returned " + std::to_string(n) +
                                        " bytes for a buffer of " + std::to_string(ask) + at;
            }
            return false;
        }
        if (n == 0) break; // the data end before the length the size callback gave
        got += static_cast<size_t>(n);
        callerPosition += static_cast<uint64_t>(n);
    }
    return true;
}

Result<OpenedDocument> CallbackSource::Open(const std::string&)
{
    io_.emplace(callbacks_);
    if (!io_->Begin()) return Error{io_->failure, ErrorKind::kIo};
    return OpenedDocument{io_->io(), io_->size, io_->head};
}

std::optional<Error> CallbackSource::ReadFailure() const
{
    if (!io_ || io_->failure.empty()) return std::nullopt;
    return Error{io_->failure, ErrorKind::kIo};
}

IoCost CallbackSource::Cost() const { return IoCost::Reads(io_ ? io_->readCalls : 0); }

} // namespace riffmeta::host
