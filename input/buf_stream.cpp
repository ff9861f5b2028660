// The buffered reader: creation and release, refills and seeks. The routines
// that no entry point calls are in buf_library.cpp.
#include "input/buf_stream.h"

#include <string.h>

#include "platform/process_heap.h"
#include <riffmeta/nuvex.h>

namespace {

// Bytes of the value buffer offered for option 112.
constexpr uint32_t kOptionValueBytes = 16;

// The first 32-bit word of a host option's value, or `fallback` when the
// option cannot be read.
uint32_t OptionWord(uint32_t option, uint32_t fallback)
{
    uint8_t value[kOptionValueBytes] = {};
    uint32_t size = kOptionValueBytes;
    if (UTGetGlobalOption(option, value, &size) != 0) return fallback;
    uint32_t word;
    memcpy(&word, value, sizeof word);
    return word;
}

// The buffer size that option 112 asks for; kBufDefaultCapacity when it is
// unset, 0, or more than 32 bits can hold.
uint32_t CapacityFromOption()
{
    uint32_t kilobytes = OptionWord(NUVEX_OPTION_READ_BUFFER_KB, 0);
    uint64_t bytes = static_cast<uint64_t>(kilobytes) * 1024;
    if (bytes == 0 || bytes > UINT32_MAX) return kBufDefaultCapacity;
    return static_cast<uint32_t>(bytes);
}

} // namespace

int16_t BufSeekTo(BufStream* stream, int64_t target, bool use64)
{
    if (BufSeekInBuffer(stream, target)) return 0;
    stream->length = 0;
    stream->remaining = 0;
    HostIo* io = stream->io;
    int32_t result = use64 ? io->Seek64(io, HOST_IO_SEEK_SET, target)
                           : io->Seek(io, HOST_IO_SEEK_SET, static_cast<uint32_t>(target));
    stream->bufferPos = target;
    return result == 0 ? 0 : -1;
}

BufStream* BufCreate(HostIo* io)
{
    uint32_t capacity = CapacityFromOption();
    bool extendedProperties = OptionWord(NUVEX_OPTION_EXTENDED_PROPERTIES, 0) != 0;
    void* heap = GetProcessHeap();
    auto* stream = static_cast<BufStream*>(HeapAlloc(heap, RIFFMETA_HEAP_ZERO_MEMORY, sizeof(BufStream)));
    if (stream == nullptr) return nullptr;
    stream->self = stream;
    stream->buffer = static_cast<uint8_t*>(HeapAlloc(heap, 0, capacity));
    if (stream->buffer == nullptr) {
        HeapFree(heap, 0, stream->self);
        return nullptr;
    }
    stream->io = io;
    stream->capacity = capacity;
    stream->bufferPos = 0;
    stream->length = 0;
    stream->remaining = 0;
    stream->endOfFileCount = 0;
    stream->extendedProperties = extendedProperties;
    stream->bigEndian = false;
    return stream;
}

HostIo* BufDestroy(BufStream* stream)
{
    HostIo* io = stream->io;
    void* heap = GetProcessHeap();
    if (stream->buffer != nullptr) HeapFree(heap, 0, stream->buffer);
    HeapFree(heap, 0, stream->self);
    return io;
}

int16_t BufRefill(BufStream* stream)
{
    HostIo* io = stream->io;
    bool use64 = BufHasSeek64(io);
    stream->bufferPos += stream->length;
    // The host may have moved its object since the last call: bring it back.
    // When that fails, or 32-bit positions cannot reach the next byte, no
    // Read is made: bytes from wherever the object stands are not the file's.
    bool positioned = true;
    if (use64) {
        int64_t position = 0;
        if (io->Tell64(io, &position) != 0 || position != stream->bufferPos)
            positioned = io->Seek64(io, HOST_IO_SEEK_SET, stream->bufferPos) == 0;
    } else if (stream->bufferPos > UINT32_MAX) {
        // 32-bit positions end at 4 GiB; a Seek there would wrap to the start
        // of the file and serve its first bytes again. The file ends here.
        positioned = false;
    } else {
        uint32_t position = 0;
        if (io->Tell(io, &position) != 0 || static_cast<int64_t>(position) != stream->bufferPos)
            positioned = io->Seek(io, HOST_IO_SEEK_SET, static_cast<uint32_t>(stream->bufferPos)) == 0;
    }
    uint32_t count = 0;
    if (positioned && io->Read(io, stream->buffer, stream->capacity, &count) != 0) count = 0;
    stream->length = count;
    stream->cursor = stream->buffer + 1;
    if (count == 0) {
        stream->remaining = -1;
        ++stream->endOfFileCount;
        return kBufEndOfFile;
    }
    stream->remaining = static_cast<int32_t>(count - 1);
    return stream->buffer[0];
}

int16_t BufSeekFrom(BufStream* stream, uint32_t offset, uint16_t origin)
{
    uint32_t target = offset;
    if (origin == HOST_IO_SEEK_CUR) {
        target = BufTell(stream) + offset;
    } else if (origin == HOST_IO_SEEK_END) {
        HostIo* io = stream->io;
        if (io->Seek(io, HOST_IO_SEEK_END, offset) != 0) return -1;
        target = 0;
        if (io->Tell(io, &target) != 0) return -1;
    }
    // Targets are unsigned: zero-extend, so that positions from 2 GiB to
    // 4 GiB stay what they are on both positioning paths.
    return BufSeekTo(stream, static_cast<int64_t>(target), false);
}

int64_t BufFileLength64(BufStream* stream, uint32_t length32)
{
    if (length32 != UINT32_MAX) return length32;
    HostIo* io = stream->io;
    int64_t length = 0;
    if (!BufHasSeek64(io) || io->Seek64(io, HOST_IO_SEEK_END, 0) != 0 || io->Tell64(io, &length) != 0) return -1;
    return length < static_cast<int64_t>(UINT32_MAX) ? -1 : length;
}
