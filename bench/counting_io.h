// The in-memory HostIo of the bench programs, counting its calls by kind and
// the bytes it hands out in the host's HostIoCounts, so that a walk in
// memory and one over a file (the host's FileHostIo) print alike.
#ifndef RIFFMETA_BENCH_COUNTING_IO_H
#define RIFFMETA_BENCH_COUNTING_IO_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "file_io.h"
#include <riffmeta/host_io.h>

namespace riffmeta::bench {

using host::HostIoCounts;

// Serves a string held in memory through the table of callbacks in `ops`. Code given io() calls
// back with that pointer, and Self turns it into the object again, so the callbacks that take a
// HostIo* share one position and one set of counts. Calls are counted before their outcome is
// known, failed ones included. The text is viewed, not copied, so it must outlive this object.
struct CountingMemoryIo {
    HostIo ops; // first: the module's HostIo* is this object's address
    std::string_view bytes;
    uint64_t position = 0;
    HostIoCounts counts;

    explicit CountingMemoryIo(std::string_view from)
        : ops{DoClose, DoRead, DoWrite, DoSeek, DoTell, DoGetInfo, DoOpen, DoSeek64, DoTell64}, bytes(from)
    {}
    // io() points into this object; a copy would have a position and counts of its own, apart from
    // those the pointer's holder moves.
    CountingMemoryIo(const CountingMemoryIo&) = delete;
    CountingMemoryIo& operator=(const CountingMemoryIo&) = delete;
    HostIo* io() { return &ops; }

private:
    static CountingMemoryIo* Self(HostIo* io) { return reinterpret_cast<CountingMemoryIo*>(io); }

    static int32_t DoClose(HostIo* io)
    {
        ++Self(io)->counts.calls[HostIoCounts::kClose];
        return 0;
    }
    static int32_t DoRead(HostIo* io, uint8_t* buffer, uint32_t count, uint32_t* bytesRead)
    {
        CountingMemoryIo* self = Self(io);
        ++self->counts.calls[HostIoCounts::kRead];
        size_t got = 0;
        // MoveTo sets no upper limit, so the position may lie past the end, where the unsigned
        // subtraction below would wrap. With 10 bytes, position 8 and count 4, this read gives 2
        // and the next gives 0, still with success.
        if (self->position < self->bytes.size()) {
            got = std::min<size_t>(count, self->bytes.size() - self->position);
            std::memcpy(buffer, self->bytes.data() + self->position, got);
        }
        self->position += got;
        self->counts.bytesRead += got;
        *bytesRead = static_cast<uint32_t>(got);
        return 0;
    }
    static int32_t DoWrite(HostIo* io, const uint8_t*, uint32_t, uint32_t*)
    {
        ++Self(io)->counts.calls[HostIoCounts::kWrite];
        return -1;
    }
    // An origin other than CUR or END counts from the start. A target below zero fails and leaves
    // the position as it was.
    static int32_t MoveTo(CountingMemoryIo* self, uint16_t origin, int64_t offset)
    {
        int64_t base = 0;
        if (origin == HOST_IO_SEEK_CUR) base = static_cast<int64_t>(self->position);
        if (origin == HOST_IO_SEEK_END) base = static_cast<int64_t>(self->bytes.size());
        if (base + offset < 0) return -1;
        self->position = static_cast<uint64_t>(base + offset);
        return 0;
    }
    static int32_t DoSeek(HostIo* io, uint16_t origin, uint32_t offset)
    {
        ++Self(io)->counts.calls[HostIoCounts::kSeek];
        // From the start the offset is unsigned and reaches up to 4 GiB; otherwise its bits are
        // read as signed, so 0xFFFFFFF8 from the end of 100 bytes lands on 92.
        int64_t value = origin == HOST_IO_SEEK_SET ? static_cast<int64_t>(offset)
                                                   : static_cast<int64_t>(static_cast<int32_t>(offset));
        return MoveTo(Self(io), origin, value);
    }
    static int32_t DoSeek64(HostIo* io, uint16_t origin, int64_t offset)
    {
        ++Self(io)->counts.calls[HostIoCounts::kSeek64];
        return MoveTo(Self(io), origin, offset);
    }
    // Past 4 GiB a 32-bit Tell saturates, as the host's does.
    static int32_t DoTell(HostIo* io, uint32_t* position)
    {
        CountingMemoryIo* self = Self(io);
        ++self->counts.calls[HostIoCounts::kTell];
        *position = self->position > UINT32_MAX ? host::kTellSaturated : static_cast<uint32_t>(self->position);
        return 0;
    }
    static int32_t DoTell64(HostIo* io, int64_t* position)
    {
        CountingMemoryIo* self = Self(io);
        ++self->counts.calls[HostIoCounts::kTell64];
        *position = static_cast<int64_t>(self->position);
        return 0;
    }
    static int32_t DoGetInfo(HostIo* io, uint32_t query, void*)
    {
        ++Self(io)->counts.calls[HostIoCounts::kGetInfo];
        return query == HOST_IO_QUERY_64BIT ? 0 : -1;
    }
    static int32_t DoOpen(HostIo** newIo, uint32_t, const void*, uint32_t)
    {
        // No object is passed in, so this call cannot be counted; the result is nulled so that the
        // caller keeps no stale pointer.
        if (newIo != nullptr) *newIo = nullptr;
        return -1;
    }
};

} // namespace riffmeta::bench

#endif
