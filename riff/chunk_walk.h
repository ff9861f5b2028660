// Chunk headers and the one loop shape of every chunk list: read a header,
// handle the chunk, seek to its end, go on while inside the list.
#ifndef RIFFMETA_CHUNK_WALK_H
#define RIFFMETA_CHUNK_WALK_H

#include <stdint.h>

#include "common/filter_proc.h"
#include "input/buf_stream.h"

// A RIFF chunk header as read.
struct ChunkHeader {
    uint32_t id;   // four-character code, first byte most significant
    uint32_t size; // data size in bytes, as stored
    uint64_t end;  // position past the data and its pad byte
};

// The size that an RF64 or BW64 form stores in a 32-bit size field whose
// value its ds64 chunk gives in 64 bits.
constexpr uint32_t kSizeInDs64 = 0xFFFFFFFFu;

// ReadChunkHeader's path for a header that the buffer does not wholly hold.
bool ReadChunkHeaderAcrossRefill(ChunkHeader* header, BufStream* stream);

// The end past `dataSize` bytes of data and their pad byte, from the 64-bit
// position: a header read across 4 GiB would otherwise take its end from a
// position cut back to the file's start.
inline uint64_t ChunkEnd(uint64_t dataSize, const BufStream* stream)
{
    return static_cast<uint64_t>(BufTell64(stream)) + dataSize + (dataSize & 1);
}

// Reads the 8-byte chunk header at the reader's position (its size in the
// document's byte order) and computes its end once, in 64 bits. False when
// the header is not the file's: cut off by the end of the file or by a
// failed Read. Inline: the walk reads one for every chunk.
inline bool ReadChunkHeader(ChunkHeader* header, BufStream* stream)
{
    if (!BufHolds(stream, 8)) return ReadChunkHeaderAcrossRefill(header, stream);
    header->id = BufReadDwordBE(stream);
    header->size = BufReadDword(stream);
    header->end = ChunkEnd(header->size, stream);
    return true;
}

// Handles one chunk of the list that ends at `listEnd`, with the reader just
// after its header. Returns 0 to go on at the chunk's end, or a status that
// ends the list at once.
typedef int16_t (*ChunkHandler)(const ChunkHeader* chunk, uint32_t listEnd, void* listState, FilterProc* proc);

// Handles the chunk at the reader's position and those after it while the
// position stays below `listEnd`. A header that ReadChunkHeader refuses, or
// whose end lies past 2^32 - 1, ends the list with 0 and nothing handled: a
// 32-bit end that wrapped would lead back to this chunk or before it. So
// every chunk handled ends at least 8 bytes past its header's start, and each
// walk moves forward with every chunk: no list reads a position twice. The
// one exception is the data chunk of an RF64 or BW64 form (TakeDs64Size):
// handled with the ds64 chunk's size, it ends the walk when that size takes
// it past 2^32 - 1. Returns 0, a handler's status, or -1 when a seek to a
// chunk's end failed.
int16_t WalkChunks(uint32_t listEnd, ChunkHandler handle, void* listState, FilterProc* proc);

// As WalkChunks, but an empty list (position at or past `listEnd`) reads
// nothing. Positions are compared in 64 bits: one past 4 GiB is past every
// list, not near the file's start.
inline int16_t WalkList(uint32_t listEnd, ChunkHandler handle, void* listState, FilterProc* proc)
{
    if (BufTell64(proc->stream) >= listEnd) return 0;
    return WalkChunks(listEnd, handle, listState, proc);
}

// How many of the next `count` bytes lie both inside the list that ends at
// `listEnd` and inside the file. A chunk reaching past its list is read only
// up to the list's end: the walk goes back there after the list, so reading
// on would read the bytes that follow again, once for every such list.
inline uint32_t BytesInsideList(uint32_t count, uint32_t listEnd, FilterProc* proc)
{
    int64_t position = BufTell64(proc->stream);
    uint32_t limit = listEnd < proc->fileSize ? listEnd : proc->fileSize;
    if (position >= limit) return 0;
    uint32_t inside = limit - static_cast<uint32_t>(position);
    return count < inside ? count : inside;
}

// Steps over `count` bytes of fields that are not read, as a seek from the
// reader's position. A step that would pass 2^32 - 1 fails like a seek: in
// 32-bit positions it would wrap and read the file's first bytes as fields.
inline int16_t StepOver(BufStream* stream, uint32_t count)
{
    int64_t target = BufTell64(stream) + count;
    if (target > static_cast<int64_t>(UINT32_MAX)) return -1;
    return BufSeek(stream, static_cast<uint32_t>(target), HOST_IO_SEEK_SET);
}

// Whether a field of `length` bytes at data offset `offset` lies inside a
// chunk of `dataSize` data bytes. A field past the declared end is not read
// or emitted: its bytes belong to whatever follows the chunk.
constexpr bool FieldInChunk(uint32_t offset, uint32_t length, uint32_t dataSize)
{
    return dataSize >= offset && dataSize - offset >= length;
}

// The end of a list nested in a list that ends at `parentEnd`: no further.
inline uint32_t NestedListEnd(uint32_t listEnd, uint32_t parentEnd)
{
    return listEnd < parentEnd ? listEnd : parentEnd;
}

#endif
