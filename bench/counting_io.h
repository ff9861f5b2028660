// HostIo objects of the bench programs, each counting its calls by kind and
// the bytes it hands out: one over a file descriptor, one over bytes in
// memory. The file one keeps its position in user space and reads with
// pread, as the riffmeta tool's does, so that the reader's position checks
// cost no system call; the end of the file comes from fstat.
#ifndef RIFFMETA_BENCH_COUNTING_IO_H
#define RIFFMETA_BENCH_COUNTING_IO_H

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <riffmeta/host_io.h>

namespace riffmeta::bench {

enum class IoKind { Close, Read, Write, Seek, Tell, GetInfo, Open, Seek64, Tell64 };
inline constexpr std::array<std::string_view, 9> kIoKindNames = {"Close",   "Read", "Write",  "Seek",  "Tell",
                                                                 "GetInfo", "Open", "Seek64", "Tell64"};

struct IoCounts {
    std::array<uint64_t, 9> calls{};
    uint64_t bytesRead = 0;
    uint64_t& operator[](IoKind kind) { return calls[static_cast<size_t>(kind)]; }
    uint64_t operator[](IoKind kind) const { return calls[static_cast<size_t>(kind)]; }
    uint64_t Total() const
    {
        uint64_t total = 0;
        for (uint64_t c : calls) total += c;
        return total;
    }
};

// Where the data come from: a descriptor (pread, fstat) or a byte string.
struct FileSource {
    int fd = -1;
    int64_t Read(uint8_t* buffer, uint32_t count, uint64_t at) const
    {
        for (;;) {
            ssize_t got = ::pread(fd, buffer, count, static_cast<off_t>(at));
            if (got >= 0 || errno != EINTR) return got;
        }
    }
    int64_t Size() const
    {
        struct stat status {};
        return ::fstat(fd, &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
    }
};

struct MemorySource {
    std::string_view bytes;
    int64_t Read(uint8_t* buffer, uint32_t count, uint64_t at) const
    {
        if (at >= bytes.size()) return 0;
        size_t n = std::min<size_t>(count, bytes.size() - at);
        std::memcpy(buffer, bytes.data() + at, n);
        return static_cast<int64_t>(n);
    }
    int64_t Size() const { return static_cast<int64_t>(bytes.size()); }
};

template <class Source>
struct CountingIo {
    HostIo ops; // first: the module's HostIo* is this object's address
    Source source;
    uint64_t position = 0;
    IoCounts counts;

    explicit CountingIo(Source from)
        : ops{DoClose, DoRead, DoWrite, DoSeek, DoTell, DoGetInfo, DoOpen, DoSeek64, DoTell64}, source(from)
    {}
    CountingIo(const CountingIo&) = delete;
    CountingIo& operator=(const CountingIo&) = delete;
    HostIo* io() { return &ops; }

private:
    static CountingIo* Self(HostIo* io) { return reinterpret_cast<CountingIo*>(io); }

    static int32_t DoClose(HostIo* io)
    {
        ++Self(io)->counts[IoKind::Close];
        return 0;
    }
    static int32_t DoRead(HostIo* io, uint8_t* buffer, uint32_t count, uint32_t* bytesRead)
    {
        CountingIo* self = Self(io);
        ++self->counts[IoKind::Read];
        *bytesRead = 0;
        int64_t got = self->source.Read(buffer, count, self->position);
        if (got < 0) return -1;
        self->position += static_cast<uint64_t>(got);
        self->counts.bytesRead += static_cast<uint64_t>(got);
        *bytesRead = static_cast<uint32_t>(got);
        return 0;
    }
    static int32_t DoWrite(HostIo* io, const uint8_t*, uint32_t, uint32_t*)
    {
        ++Self(io)->counts[IoKind::Write];
        return -1;
    }
    static int32_t MoveTo(CountingIo* self, uint16_t origin, int64_t offset)
    {
        int64_t base = 0;
        if (origin == HOST_IO_SEEK_CUR) base = static_cast<int64_t>(self->position);
        if (origin == HOST_IO_SEEK_END) base = self->source.Size();
        if (base < 0 || base + offset < 0) return -1;
        self->position = static_cast<uint64_t>(base + offset);
        return 0;
    }
    static int32_t DoSeek(HostIo* io, uint16_t origin, uint32_t offset)
    {
        ++Self(io)->counts[IoKind::Seek];
        int64_t value = origin == HOST_IO_SEEK_SET ? static_cast<int64_t>(offset)
                                                   : static_cast<int64_t>(static_cast<int32_t>(offset));
        return MoveTo(Self(io), origin, value);
    }
    static int32_t DoSeek64(HostIo* io, uint16_t origin, int64_t offset)
    {
        ++Self(io)->counts[IoKind::Seek64];
        return MoveTo(Self(io), origin, offset);
    }
    // Past 4 GiB a 32-bit Tell saturates, as the riffmeta tool's does.
    static int32_t DoTell(HostIo* io, uint32_t* position)
    {
        CountingIo* self = Self(io);
        ++self->counts[IoKind::Tell];
        *position = self->position > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(self->position);
        return 0;
    }
    static int32_t DoTell64(HostIo* io, int64_t* position)
    {
        CountingIo* self = Self(io);
        ++self->counts[IoKind::Tell64];
        *position = static_cast<int64_t>(self->position);
        return 0;
    }
    static int32_t DoGetInfo(HostIo* io, uint32_t query, void*)
    {
        ++Self(io)->counts[IoKind::GetInfo];
        return query == HOST_IO_QUERY_64BIT ? 0 : -1;
    }
    static int32_t DoOpen(HostIo** newIo, uint32_t, const void*, uint32_t)
    {
        if (newIo != nullptr) *newIo = nullptr;
        return -1;
    }
};

using CountingFileIo = CountingIo<FileSource>;
using CountingMemoryIo = CountingIo<MemorySource>;

} // namespace riffmeta::bench

#endif
