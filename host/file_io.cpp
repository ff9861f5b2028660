// The nine HostIo operations over a descriptor. Open, Write and every query
// but the 64-bit one are refused: the filter needs none of them, and no name
// taken from a file is ever opened.
#include "file_io.h"

#include "io_position.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace riffmeta::host {

UniqueFd::~UniqueFd()
{
    if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFailed = -1;

FileHostIo* Self(HostIo* io) { return reinterpret_cast<FileHostIo*>(io); }

// Origin 2 counts from the file's length: the one known at open, else its
// current one.
int32_t MoveBy(FileHostIo* self, uint16_t origin, int64_t offset)
{
    auto end = [self]() -> std::optional<int64_t> {
        if (self->knownSize) return static_cast<int64_t>(*self->knownSize);
        struct stat status {};
        if (::fstat(self->fd, &status) != 0) return std::nullopt;
        return static_cast<int64_t>(status.st_size);
    };
    return SeekPosition(self->position, origin, offset, end) ? kOk : kFailed;
}

int32_t Close(HostIo* io) // the descriptor is the host's
{
    ++Self(io)->counts.calls[HostIoCounts::kClose];
    return kOk;
}

int32_t Read(HostIo* io, uint8_t* buffer, uint32_t count, uint32_t* bytesRead)
{
    FileHostIo* self = Self(io);
    *bytesRead = 0;
    ++self->counts.calls[HostIoCounts::kRead];
    // From the head block: the part of the request that lies inside it. A
    // request that runs past its end gets fewer bytes than asked, which the
    // contract allows; the module's next refill starts where this one ended.
    if (self->position < self->head.size()) {
        size_t inHead = self->head.size() - static_cast<size_t>(self->position);
        size_t served = std::min<size_t>(count, inHead);
        std::memcpy(buffer, self->head.data() + self->position, served);
        self->position += served;
        *bytesRead = static_cast<uint32_t>(served);
        self->counts.bytesRead += served;
        return kOk;
    }
    if (self->headIsWholeFile) return kOk; // at or past the end: 0 bytes
    ++self->counts.preads;
    for (;;) {
        ssize_t got = ::pread(self->fd, buffer, count, static_cast<off_t>(self->position));
        if (got >= 0) {
            self->position += static_cast<uint64_t>(got);
            *bytesRead = static_cast<uint32_t>(got);
            self->counts.bytesRead += static_cast<uint64_t>(got);
            return kOk;
        }
        if (errno == EINTR) continue;
        self->lastErrno = errno;
        return kFailed;
    }
}

int32_t Write(HostIo* io, const uint8_t* buffer, uint32_t count, uint32_t* bytesWritten)
{
    ++Self(io)->counts.calls[HostIoCounts::kWrite];
    return RefuseWrite(io, buffer, count, bytesWritten);
}

int32_t Seek(HostIo* io, uint16_t origin, uint32_t offset)
{
    FileHostIo* self = Self(io);
    ++self->counts.calls[HostIoCounts::kSeek];
    return MoveBy(self, origin, SeekOffset32(origin, offset));
}

int32_t Tell(HostIo* io, uint32_t* position)
{
    FileHostIo* self = Self(io);
    ++self->counts.calls[HostIoCounts::kTell];
    *position = TellPosition32(self->position);
    return kOk;
}

int32_t GetInfo(HostIo* io, uint32_t query, void* answer)
{
    ++Self(io)->counts.calls[HostIoCounts::kGetInfo];
    return AnswerOnly64BitQuery(io, query, answer);
}

int32_t Seek64(HostIo* io, uint16_t origin, int64_t offset)
{
    FileHostIo* self = Self(io);
    ++self->counts.calls[HostIoCounts::kSeek64];
    return MoveBy(self, origin, offset);
}

int32_t Tell64(HostIo* io, int64_t* position)
{
    FileHostIo* self = Self(io);
    ++self->counts.calls[HostIoCounts::kTell64];
    *position = static_cast<int64_t>(self->position);
    return kOk;
}

} // namespace

static_assert(std::is_standard_layout_v<FileHostIo>);
static_assert(offsetof(FileHostIo, ops) == 0);

FileHostIo::FileHostIo(int descriptor)
    : ops{Close, Read, Write, Seek, Tell, GetInfo, RefuseOpen, Seek64, Tell64}, fd(descriptor), position(0),
      lastErrno(0), headIsWholeFile(false)
{}

FileHostIo::FileHostIo(int descriptor, uint64_t fileSize, std::span<const uint8_t> headBytes, bool wholeFile)
    : FileHostIo(descriptor)
{
    head = headBytes;
    headIsWholeFile = wholeFile;
    knownSize = fileSize;
}

} // namespace riffmeta::host
