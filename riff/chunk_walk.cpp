// The chunk header, the shared chunk loop and the helpers that several lists
// use.
#include "riff/chunk_walk.h"

#include "output/emit.h"
#include "riff/riff.h"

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

int16_t ParseAudioFields(FilterProc* proc)
{
    BufStream* stream = proc->stream;
    if (StepOver(stream, 2) != 0) return -1;
    // Counted from before the channels: after a failed Read inside them, the
    // sample rate's bytes are shifted by one as well.
    uint16_t endsBefore = BufEndOfFileCount(stream);
    uint32_t channels = BufReadWordLE(stream);
    bool channelsInFile = BufEndOfFileCount(stream) == endsBefore;
    uint32_t sampleRate = BufReadDwordLE(stream);
    bool sampleRateInFile = BufEndOfFileCount(stream) == endsBefore;
    if (channelsInFile) PutNumberProperty(SO_PROPERTY_CHANNELS, channels, proc);
    if (sampleRateInFile) PutNumberProperty(SO_PROPERTY_SAMPLE_RATE, sampleRate, proc);
    return 0;
}
