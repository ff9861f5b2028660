// The channel count and sample rate of a WAVE format.
#include "riff/audio_format.h"

#include "input/buf_stream.h"
#include "output/emit.h"
#include "riff/chunk_walk.h"

void ReadAudioFields(uint32_t dataSize, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    // Counted from before the channels: after a failed Read inside them, the
    // sample rate's bytes are shifted by one as well.
    uint16_t endsBefore = BufEndOfFileCount(stream);
    uint32_t channels = BufReadWord(stream);
    bool channelsInFile = BufEndOfFileCount(stream) == endsBefore;
    bool sampleRateInChunk = FieldInChunk(kAudioSampleRateOffset, 4, dataSize);
    uint32_t sampleRate = sampleRateInChunk ? BufReadDword(stream) : 0;
    bool sampleRateInFile = sampleRateInChunk && BufEndOfFileCount(stream) == endsBefore;
    if (channelsInFile) PutNumberProperty(SO_PROPERTY_CHANNELS, channels, proc);
    if (sampleRateInFile) PutNumberProperty(SO_PROPERTY_SAMPLE_RATE, sampleRate, proc);
}

int16_t ParseAudioFields(uint32_t dataSize, FilterProc* proc)
{
    // A field past the chunk's declared end is the next chunk's bytes, not a
    // value: a 2-byte format would report the next id's "da" and "ta".
    if (!FieldInChunk(kAudioChannelsOffset, 2, dataSize)) return 0;
    if (StepOver(proc->stream, kAudioChannelsOffset) != 0) return -1;
    ReadAudioFields(dataSize, proc);
    return 0;
}
