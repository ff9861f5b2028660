// The chunk header read across a refill, and the shared chunk loop.
#include "riff/chunk_walk.h"

#include "riff/fourcc.h"

// A header not wholly in the buffer: its bytes one by one, through refills.
// Out of line, so that the common path saves no registers for it.
bool ReadChunkHeaderAcrossRefill(ChunkHeader* header, BufStream* stream)
{
    uint16_t endsBefore = BufEndOfFileCount(stream);
    header->id = BufReadDwordBE(stream);
    header->size = BufReadDword(stream);
    if (BufEndOfFileCount(stream) != endsBefore) return false;
    header->end = ChunkEnd(header->size, stream);
    return true;
}

namespace {

// An RF64 or BW64 data chunk whose stored size is kSizeInDs64 takes the
// ds64 chunk's data size and the end that follows from it. False for every
// other chunk whose end 32-bit positions cannot reach, and whenever the
// form has no usable ds64 data size (always without option 113).
bool TakeDs64Size(ChunkHeader* chunk, const FilterProc* proc)
{
    if (chunk->id != kIdData || chunk->size != kSizeInDs64 || proc->ds64DataSize == kNoDs64Size) return false;
    chunk->end = ChunkEnd(proc->ds64DataSize, proc->stream);
    return true;
}

} // namespace

int16_t WalkChunks(uint32_t listEnd, ChunkHandler handle, void* listState, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    ChunkHeader chunk;
    do {
        if (!ReadChunkHeader(&chunk, stream)) return 0;
        bool last = false;
        if (chunk.end > UINT32_MAX) {
            if (!TakeDs64Size(&chunk, proc)) return 0;
            last = chunk.end > UINT32_MAX; // handled, but no 32-bit position lies past it
        }
        int16_t status = handle(&chunk, listEnd, listState, proc);
        if (status != 0 || last) return status;
        if (BufSeek(stream, static_cast<uint32_t>(chunk.end), HOST_IO_SEEK_SET) != 0) return -1;
        // A seek that succeeded leaves the reader exactly at the end.
    } while (chunk.end < listEnd);
    return 0;
}
