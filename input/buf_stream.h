// BufStream: the buffered reader through which the filter reads every byte
// of a document, over the host's HostIo. Positions are byte offsets from the
// start of the file, unsigned 32-bit unless a name says 64.
#ifndef RIFFMETA_BUF_STREAM_H
#define RIFFMETA_BUF_STREAM_H

#include <stdint.h>

#include <riffmeta/host_io.h>

struct BufStream {
    int32_t remaining; // buffered bytes not yet returned; -1 at end of file
    uint32_t length;   // valid bytes in buffer: the count of the last Read
    int64_t bufferPos; // file position of buffer[0]
    uint8_t* cursor;   // next byte to return, while remaining >= 0
    HostIo* io;        // not owned
    BufStream* self;   // the record's own address, released through it
    uint8_t* buffer;   // capacity bytes, owned
    uint32_t capacity; // bytes asked of every Read
    // End-of-file values returned so far, modulo 2^16. A value whose bytes
    // were read while it moved holds a byte that is not the file's, whether
    // the end was real or a Read failed once and the next one succeeded. It
    // is only compared before and after a field of at most 8 bytes, so 16
    // bits cannot come round to the same count; they leave room for the flag
    // below without growing the record.
    uint16_t endOfFileCount;
    // Whether the host's option 113 asks for properties beyond the base set.
    // Read with option 112, once for the reader.
    bool extendedProperties;
    // Whether the document's integers are big-endian (a RIFX form). Set once
    // per document, before its first integer, and only with the option: the
    // integer readers below honour it, four-character codes do not.
    bool bigEndian;
};

// The reader's value for a byte past the end of the file.
constexpr int16_t kBufEndOfFile = -1;

// Buffer size when the host's option is missing or unusable.
constexpr uint32_t kBufDefaultCapacity = 2048;

// A reader over `io` whose buffer size is the host's option 112 (in KB) and
// whose extendedProperties is its option 113, or null when memory is
// exhausted (nothing is left allocated then).
BufStream* BufCreate(HostIo* io);
// Releases `stream` and returns the HostIo it wrapped, unclosed.
HostIo* BufDestroy(BufStream* stream);
// Refills the buffer and returns its first byte, or kBufEndOfFile. Only
// BufGetByte calls it, when the buffer is used up.
int16_t BufRefill(BufStream* stream);

// The next byte (0 to 255), or kBufEndOfFile.
inline int16_t BufGetByte(BufStream* stream)
{
    if (--stream->remaining >= 0) return *stream->cursor++;
    return BufRefill(stream);
}

// Whether the buffer holds the next `count` bytes, so that reading them makes
// no host call.
inline bool BufHolds(const BufStream* stream, int32_t count) { return stream->remaining >= count; }

// A run of buffered bytes handed on one at a time, as BufGetByte's common
// path would return them: the reader stands past each byte when BufRunByte
// gives it, so a routine called with that byte sees the reader where a
// BufGetByte caller's would see it.
struct BufRun {
    const uint8_t* next;
    const uint8_t* end;
    int32_t remaining; // the reader's buffered bytes after the last byte given
};

// Starts a run of at most `max` of the buffered bytes and returns its length:
// 0 when the buffer is used up (BufGetByte refills then), and `run` is not
// set. Moves nothing.
inline uint32_t BufTakeRun(BufStream* stream, uint32_t max, BufRun* run)
{
    if (stream->remaining <= 0) return 0;
    uint32_t count = static_cast<uint32_t>(stream->remaining);
    if (count > max) count = max;
    run->next = stream->cursor;
    run->end = stream->cursor + count;
    run->remaining = stream->remaining;
    return count;
}

inline bool BufRunDone(const BufRun* run) { return run->next == run->end; }

// The run's next byte, with the reader moved past it. Only before BufRunDone.
// The reader's fields are stored, never read back: a routine called between
// two bytes may read the position but does not move a reader in a run.
inline uint8_t BufRunByte(BufStream* stream, BufRun* run)
{
    uint8_t byte = *run->next++;
    stream->cursor = const_cast<uint8_t*>(run->next);
    stream->remaining = --run->remaining;
    return byte;
}

// The count of end-of-file values returned so far. A parser takes it before
// a field and compares after: a field read while it changed is not the
// file's, even when a later Read succeeded and BufAtEnd is false again.
inline uint16_t BufEndOfFileCount(const BufStream* stream) { return stream->endOfFileCount; }

// The logical position: of the next byte to be returned.
inline int64_t BufTell64(const BufStream* stream) { return stream->bufferPos + stream->length - stream->remaining; }
inline uint32_t BufTell(const BufStream* stream) { return static_cast<uint32_t>(BufTell64(stream)); }

// Moves the logical position to `target` when the buffer holds that byte,
// with no host call; false, and nothing changed, when it does not.
inline bool BufSeekInBuffer(BufStream* stream, int64_t target)
{
    if (target < stream->bufferPos || target >= stream->bufferPos + stream->length) return false;
    uint32_t offsetInBuffer = static_cast<uint32_t>(target - stream->bufferPos);
    stream->remaining = static_cast<int32_t>(stream->length - offsetInBuffer);
    stream->cursor = stream->buffer + offsetInBuffer;
    return true;
}

// BufSeek's every case: the target from the origin, then BufSeekTo.
int16_t BufSeekFrom(BufStream* stream, uint32_t offset, uint16_t origin);

// Moves the logical position; origin 0 from the start, 1 from the logical
// position, 2 from the end. A target among the buffered bytes costs no host
// call. Returns 0, or -1 when the host's Seek (or, for origin 2, Tell) failed.
inline int16_t BufSeek(BufStream* stream, uint32_t offset, uint16_t origin)
{
    // The parsers' steps to a position already buffered are most seeks.
    if (origin == HOST_IO_SEEK_SET && BufSeekInBuffer(stream, static_cast<int64_t>(offset))) return 0;
    return BufSeekFrom(stream, offset, origin);
}

// Whether `io` has 64-bit positions (GetInfo query 24 answers 0).
inline bool BufHasSeek64(HostIo* io) { return io->GetInfo(io, HOST_IO_QUERY_64BIT, nullptr) == 0; }
// The last step of every seek: moves the logical position to `target`, inside
// the buffer when it holds that byte, otherwise by emptying the buffer and
// seeking the host there (with Seek64 when `use64`). Returns 0 or -1.
int16_t BufSeekTo(BufStream* stream, int64_t target, bool use64);

// Little- and big-endian integers. A byte past the end of the file enters
// the sum as -1 at its place; BufEndOfFileCount tells whether that happened.
// The integer readers sum in unsigned arithmetic, so that an end-of-file -1
// counts at its place modulo 2^16 or 2^32. When the buffer holds all the
// bytes, every BufGetByte would take its common path: they are taken at once.
inline uint16_t BufReadWordLE(BufStream* stream)
{
    if (stream->remaining >= 2) {
        const uint8_t* bytes = stream->cursor;
        stream->cursor += 2;
        stream->remaining -= 2;
        return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    }
    uint32_t b0 = static_cast<uint32_t>(BufGetByte(stream));
    uint32_t b1 = static_cast<uint32_t>(BufGetByte(stream));
    return static_cast<uint16_t>(b0 + 256 * b1);
}

inline uint32_t BufReadDwordLE(BufStream* stream)
{
    if (stream->remaining >= 4) {
        const uint8_t* bytes = stream->cursor;
        stream->cursor += 4;
        stream->remaining -= 4;
        return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
               static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }
    uint32_t b0 = static_cast<uint32_t>(BufGetByte(stream));
    uint32_t b1 = static_cast<uint32_t>(BufGetByte(stream));
    uint32_t b2 = static_cast<uint32_t>(BufGetByte(stream));
    uint32_t b3 = static_cast<uint32_t>(BufGetByte(stream));
    return ((b3 * 256 + b2) * 256 + b1) * 256 + b0;
}

// Four-character codes and other fields stored first byte most significant
// in every byte order.
inline uint32_t BufReadDwordBE(BufStream* stream)
{
    if (stream->remaining >= 4) {
        const uint8_t* bytes = stream->cursor;
        stream->cursor += 4;
        stream->remaining -= 4;
        return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
               static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
    }
    uint32_t b0 = static_cast<uint32_t>(BufGetByte(stream));
    uint32_t b1 = static_cast<uint32_t>(BufGetByte(stream));
    uint32_t b2 = static_cast<uint32_t>(BufGetByte(stream));
    uint32_t b3 = static_cast<uint32_t>(BufGetByte(stream));
    return ((b0 * 256 + b1) * 256 + b2) * 256 + b3;
}

inline uint16_t BufSwap16(uint16_t value) { return static_cast<uint16_t>(value << 8 | value >> 8); }
inline uint32_t BufSwap32(uint32_t value)
{
    return value << 24 | (value & 0xFF00u) << 8 | (value >> 8 & 0xFF00u) | value >> 24;
}

// Integers in the document's byte order: little-endian, or big-endian in a
// RIFX form. A value read across the end of the file is swapped like any
// other; the end-of-file count tells that it is not the file's.
inline uint16_t BufReadWord(BufStream* stream)
{
    uint16_t value = BufReadWordLE(stream);
    return stream->bigEndian ? BufSwap16(value) : value;
}

inline uint32_t BufReadDword(BufStream* stream)
{
    uint32_t value = BufReadDwordLE(stream);
    return stream->bigEndian ? BufSwap32(value) : value;
}

// The file's length in 64 bits, for a file whose 32-bit length `length32`
// may be cut (2^32 - 1, which a host stores for a longer file): asked with
// Seek64 and Tell64 when the host has 64-bit positions. -1 when it cannot be
// known. Moves the host's object; the next refill brings it back.
int64_t BufFileLength64(BufStream* stream, uint32_t length32);

#endif
