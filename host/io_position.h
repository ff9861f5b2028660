// What every HostIo of the host shares: a position kept in user space, moved
// by Seek and Seek64 and reported by Tell and Tell64 by one set of rules, and
// the operations the filter never needs (Write, Open, every query but the
// 64-bit one), refused alike.
#ifndef RIFFMETA_HOST_IO_POSITION_H
#define RIFFMETA_HOST_IO_POSITION_H

#include <cstdint>
#include <optional>

#include <riffmeta/host_io.h>

namespace riffmeta::host {

// What a 32-bit Tell stores for a position that 32 bits cannot hold. The
// module takes the file's length from Tell at open and walks a form only if
// it ends within that length; reporting the largest 32-bit position keeps the
// first RIFF form of a larger file walkable, while the reads themselves go
// through the 64-bit operations.
inline constexpr uint32_t kTellSaturated = 0xFFFFFFFFu;

// A 32-bit Seek's offset: a position from the start, signed from the others.
inline int64_t SeekOffset32(uint16_t origin, uint32_t offset)
{
    return origin == HOST_IO_SEEK_SET ? static_cast<int64_t>(offset)
                                      : static_cast<int64_t>(static_cast<int32_t>(offset));
}

// Moves `position` to `offset` from `origin`: the start, the position, or the
// length that `end()` gives (none when it is not known; asked for origin 2
// only, since it may cost a system call). False, and `position` unchanged,
// for an unknown origin or length, a 64-bit offset below 0 from the start,
// or a target below 0 or past INT64_MAX.
template <typename End>
bool SeekPosition(uint64_t& position, uint16_t origin, int64_t offset, End end)
{
    int64_t base = 0;
    switch (origin) {
    case HOST_IO_SEEK_SET:
        if (offset < 0) return false;
        break;
    case HOST_IO_SEEK_CUR: base = static_cast<int64_t>(position); break;
    case HOST_IO_SEEK_END: {
        std::optional<int64_t> length = end();
        if (!length) return false;
        base = *length;
        break;
    }
    default: return false;
    }
    if (offset < 0 && -offset > base) return false;
    if (offset > 0 && base > INT64_MAX - offset) return false;
    position = static_cast<uint64_t>(base + offset);
    return true;
}

inline uint32_t TellPosition32(uint64_t position)
{
    return position > UINT32_MAX ? kTellSaturated : static_cast<uint32_t>(position);
}

// Seek, Tell, Seek64 and Tell64 of one HostIo type: `self(io)` gives the
// object whose `position` they move and report, `end(object)` its length when
// it is known. A type that counts its calls (FileHostIo) writes its own.
template <auto self, auto end>
struct PositionRoutines {
    static int32_t VW_CALL Seek(HostIo* io, uint16_t origin, uint32_t offset)
    {
        return MoveBy(io, origin, SeekOffset32(origin, offset));
    }
    static int32_t VW_CALL Tell(HostIo* io, uint32_t* position)
    {
        *position = TellPosition32(self(io)->position);
        return 0;
    }
    static int32_t VW_CALL Seek64(HostIo* io, uint16_t origin, int64_t offset) { return MoveBy(io, origin, offset); }
    static int32_t VW_CALL Tell64(HostIo* io, int64_t* position)
    {
        *position = static_cast<int64_t>(self(io)->position);
        return 0;
    }

private:
    static int32_t MoveBy(HostIo* io, uint16_t origin, int64_t offset)
    {
        auto* object = self(io);
        return SeekPosition(object->position, origin, offset, [object] { return end(*object); }) ? 0 : -1;
    }
};

inline int32_t VW_CALL RefuseWrite(HostIo*, const uint8_t*, uint32_t, uint32_t* bytesWritten)
{
    if (bytesWritten != nullptr) *bytesWritten = 0;
    return -1;
}

// No name taken from a file is ever opened.
inline int32_t VW_CALL RefuseOpen(HostIo** newIo, uint32_t, const void*, uint32_t)
{
    if (newIo != nullptr) *newIo = nullptr;
    return -1;
}

inline int32_t VW_CALL AnswerOnly64BitQuery(HostIo*, uint32_t query, void*)
{
    return query == HOST_IO_QUERY_64BIT ? 0 : -1;
}

} // namespace riffmeta::host

#endif
