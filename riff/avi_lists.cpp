// The AVI header list "hdrl": the main header's frame size, and per stream
// list "strl" its name and its audio or video format.
#include "riff/riff.h"

#include "output/emit.h"
#include "riff/audio_format.h"
#include "riff/chunk_walk.h"
#include "riff/fourcc.h"

namespace {

// Data offsets of the fields read.
constexpr uint32_t kMainHeaderFrameSizeOffset = 32; // avih: width, then height
constexpr uint32_t kVideoFormatWidthOffset = 4;     // strf of "vids": width, then height

// Reads a width and a height at the reader's position and emits 203 and 204;
// a value not wholly in the file is not emitted. A video format's height is
// negative for an image stored top row first: it goes out as its magnitude.
void ParseFrameSize(bool heightSigned, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    // Counted from before the width: after a failed Read inside it, the
    // height's bytes are shifted by one as well.
    uint16_t endsBefore = BufEndOfFileCount(stream);
    uint32_t width = BufReadDwordLE(stream);
    bool widthInFile = BufEndOfFileCount(stream) == endsBefore;
    uint32_t height = BufReadDwordLE(stream);
    bool heightInFile = BufEndOfFileCount(stream) == endsBefore;
    if (heightSigned && static_cast<int32_t>(height) < 0) height = 0u - height;
    if (widthInFile) PutNumberProperty(SO_PROPERTY_FRAME_WIDTH, width, proc);
    if (heightInFile) PutNumberProperty(SO_PROPERTY_FRAME_HEIGHT, height, proc);
}

int16_t HandleHeaderChunk(const ChunkHeader* chunk, uint32_t listEnd, void*, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    if (chunk->id == kIdMainHeader) {
        if (StepOver(stream, kMainHeaderFrameSizeOffset) != 0) return -1;
        ParseFrameSize(false, proc);
    } else if (chunk->id == kIdList) {
        if (BufReadDwordBE(stream) == kListStream) return ParseStreamList(NestedListEnd(chunk->end, listEnd), proc);
    }
    return 0;
}

int16_t HandleStreamChunk(const ChunkHeader* chunk, uint32_t listEnd, void* listState, FilterProc* proc)
{
    uint32_t* streamType = static_cast<uint32_t*>(listState);
    if (chunk->id == kIdStreamHeader) {
        if (*streamType == 0) *streamType = BufReadDwordBE(proc->stream);
    } else if (chunk->id == kIdStreamFormat) {
        ParseStreamFormat(*streamType, proc); // a failed step yields nothing; go on at the end
    } else if (chunk->id == kIdStreamName) {
        PutTextProperty(SO_PROPERTY_STREAM_NAME, chunk->size, BytesInsideList(chunk->size, listEnd, proc), proc);
    }
    return 0;
}

} // namespace

int16_t ParseHeaderList(uint32_t listEnd, FilterProc* proc)
{
    return WalkList(listEnd, HandleHeaderChunk, nullptr, proc);
}

int16_t ParseStreamList(uint32_t listEnd, FilterProc* proc)
{
    uint32_t streamType = 0;
    return WalkList(listEnd, HandleStreamChunk, &streamType, proc);
}

int16_t ParseStreamFormat(uint32_t streamType, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    if (streamType == kStreamAudio) return ParseAudioFields(proc);
    if (streamType == kStreamVideo) {
        if (StepOver(stream, kVideoFormatWidthOffset) != 0) return -1;
        ParseFrameSize(true, proc);
    }
    return 0;
}
