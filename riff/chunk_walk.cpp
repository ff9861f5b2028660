// The chunk header read across a refill, and the shared chunk loop.
#include "riff/chunk_walk.h"

// A header not wholly in the buffer: its bytes one by one, through refills.
// Out of line, so that the common path saves no registers for it.
bool ReadChunkHeaderAcrossRefill(ChunkHeader* header, BufStream* stream)
{
    uint16_t endsBefore = BufEndOfFileCount(stream);
    header->id = BufReadDwordBE(stream);
    header->size = BufReadDwordLE(stream);
    if (BufEndOfFileCount(stream) != endsBefore) return false;
    return SetChunkEnd(header, stream);
}

int16_t WalkChunks(uint32_t listEnd, ChunkHandler handle, void* listState, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    ChunkHeader chunk;
    do {
        if (!ReadChunkHeader(&chunk, stream)) return 0;
        int16_t status = handle(&chunk, listEnd, listState, proc);
        if (status != 0) return status;
        if (BufSeek(stream, chunk.end, HOST_IO_SEEK_SET) != 0) return -1;
        // A seek that succeeded leaves the reader exactly at the end.
    } while (chunk.end < listEnd);
    return 0;
}
