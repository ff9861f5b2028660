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

// Steps to the width at `widthOffset` into the chunk's data, reads it and the
// height after it, and emits 203 and 204; a value not wholly inside the
// chunk's `dataSize` bytes or in the file is not emitted. A video format's
// height is negative for an image stored top row first: it goes out as its
// magnitude. Returns -1 when the step fails.
int16_t ParseFrameSize(uint32_t widthOffset, bool heightSigned, uint32_t dataSize, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    if (!FieldInChunk(widthOffset, 4, dataSize)) return 0;
    if (StepOver(stream, widthOffset) != 0) return -1;
    // Counted from before the width: after a failed Read inside it, the
    // height's bytes are shifted by one as well.
    uint16_t endsBefore = BufEndOfFileCount(stream);
    uint32_t width = BufReadDwordLE(stream);
    bool widthInFile = BufEndOfFileCount(stream) == endsBefore;
    bool heightInChunk = FieldInChunk(widthOffset + 4, 4, dataSize);
    uint32_t height = heightInChunk ? BufReadDwordLE(stream) : 0;
    bool heightInFile = heightInChunk && BufEndOfFileCount(stream) == endsBefore;
    if (heightSigned && static_cast<int32_t>(height) < 0) height = 0u - height;
    if (widthInFile) PutNumberProperty(SO_PROPERTY_FRAME_WIDTH, width, proc);
    if (heightInFile) PutNumberProperty(SO_PROPERTY_FRAME_HEIGHT, height, proc);
    return 0;
}

int16_t HandleHeaderChunk(const ChunkHeader* chunk, uint32_t listEnd, void*, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    if (chunk->id == kIdMainHeader) {
        return ParseFrameSize(kMainHeaderFrameSizeOffset, false, chunk->size, proc);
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
        ParseStreamFormat(*streamType, chunk->size, proc); // a failed step yields nothing; go on at the end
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

int16_t ParseStreamFormat(uint32_t streamType, uint32_t dataSize, FilterProc* proc)
{
    if (streamType == kStreamAudio) return ParseAudioFields(dataSize, proc);
    if (streamType == kStreamVideo) return ParseFrameSize(kVideoFormatWidthOffset, true, dataSize, proc);
    return 0;
}
