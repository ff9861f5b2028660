// The channel count and sample rate of a WAVE format.
#include "riff/audio_format.h"

#include "input/buf_stream.h"
#include "output/emit.h"
#include "riff/chunk_walk.h"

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
