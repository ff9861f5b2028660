// The AVI header list "hdrl": the main header's frame size, and per stream
// list "strl" its name and its audio or video format. With the host's option
// for extended properties, also the headers' timing, counts and codes, the
// OpenDML frame count and the recording date.
#include "riff/riff.h"

#include "output/emit.h"
#include "riff/audio_format.h"
#include "riff/chunk_walk.h"
#include "riff/fourcc.h"

namespace {

constexpr uint32_t kListOpenDml = FourCc("odml");
constexpr uint32_t kIdOpenDmlHeader = FourCc("dmlh");
constexpr uint32_t kIdDateTime = FourCc("IDIT");

// One number field of a header chunk and the property it becomes.
struct HeaderField {
    uint32_t offset; // from the start of the chunk's data; ascending within a table
    uint8_t size;    // 2 or 4 bytes
    uint8_t order;   // kLittleEndian, kFourCc or kSignedMagnitude
    uint32_t propertyNumber;
};
constexpr uint8_t kLittleEndian = 0;
constexpr uint8_t kFourCc = 1;          // first byte most significant, as fourcc.h builds codes
constexpr uint8_t kSignedMagnitude = 2; // signed 32-bit, emitted as its magnitude
constexpr int kMostFields = 8;

// The fields of each chunk, in file order: the base set, and the set with
// extended properties (which holds the base set's fields too).
const HeaderField kMainHeaderBase[] = {
    {32, 4, kLittleEndian, SO_PROPERTY_FRAME_WIDTH},
    {36, 4, kLittleEndian, SO_PROPERTY_FRAME_HEIGHT},
};
const HeaderField kMainHeaderExtended[] = {
    {0, 4, kLittleEndian, SO_PROPERTY_AVI_MICROSECONDS_PER_FRAME},
    {16, 4, kLittleEndian, SO_PROPERTY_AVI_TOTAL_FRAMES},
    {24, 4, kLittleEndian, SO_PROPERTY_AVI_STREAM_COUNT},
    {32, 4, kLittleEndian, SO_PROPERTY_FRAME_WIDTH},
    {36, 4, kLittleEndian, SO_PROPERTY_FRAME_HEIGHT},
};
// A video format is a bitmap header, whose height is negative for an image
// stored top row first.
const HeaderField kVideoFormatBase[] = {
    {4, 4, kLittleEndian, SO_PROPERTY_FRAME_WIDTH},
    {8, 4, kSignedMagnitude, SO_PROPERTY_FRAME_HEIGHT},
};
const HeaderField kVideoFormatExtended[] = {
    {4, 4, kLittleEndian, SO_PROPERTY_FRAME_WIDTH},
    {8, 4, kSignedMagnitude, SO_PROPERTY_FRAME_HEIGHT},
    {14, 2, kLittleEndian, SO_PROPERTY_AVI_VIDEO_BIT_COUNT},
    {16, 4, kFourCc, SO_PROPERTY_AVI_VIDEO_COMPRESSION},
};
// An audio format is a WAVE format.
const HeaderField kAudioFormatBase[] = {
    {kAudioChannelsOffset, 2, kLittleEndian, SO_PROPERTY_CHANNELS},
    {kAudioSampleRateOffset, 4, kLittleEndian, SO_PROPERTY_SAMPLE_RATE},
};
const HeaderField kAudioFormatExtended[] = {
    {0, 2, kLittleEndian, SO_PROPERTY_AVI_AUDIO_FORMAT_TAG},
    {kAudioChannelsOffset, 2, kLittleEndian, SO_PROPERTY_CHANNELS},
    {kAudioSampleRateOffset, 4, kLittleEndian, SO_PROPERTY_SAMPLE_RATE},
    {8, 4, kLittleEndian, SO_PROPERTY_AVI_AUDIO_BYTE_RATE},
    {12, 2, kLittleEndian, SO_PROPERTY_AVI_AUDIO_BLOCK_ALIGN},
    {14, 2, kLittleEndian, SO_PROPERTY_AVI_AUDIO_BITS_PER_SAMPLE},
};
// A stream header's fields after its type, which the list handler reads.
const HeaderField kStreamHeaderExtended[] = {
    {4, 4, kFourCc, SO_PROPERTY_AVI_STREAM_HANDLER},
    {20, 4, kLittleEndian, SO_PROPERTY_AVI_STREAM_SCALE},
    {24, 4, kLittleEndian, SO_PROPERTY_AVI_STREAM_RATE},
    {28, 4, kLittleEndian, SO_PROPERTY_AVI_STREAM_START},
    {32, 4, kLittleEndian, SO_PROPERTY_AVI_STREAM_LENGTH},
    {44, 4, kLittleEndian, SO_PROPERTY_AVI_STREAM_SAMPLE_SIZE},
};
constexpr uint32_t kStreamTypeSize = 4;

struct FieldTable {
    const HeaderField* fields;
    int count;
};
template <int N>
constexpr FieldTable Table(const HeaderField (&fields)[N])
{
    static_assert(N <= kMostFields, "ReadHeaderFields holds at most kMostFields values");
    return {fields, N};
}

// Reads the table's fields from the chunk data at the reader's position,
// which is data offset `at`, stepping over the bytes between them: each field
// that lies wholly inside the chunk's `dataSize` bytes, up to the first that
// does not. Emits those that the file holds, up to the first it does not, the
// base properties first, so that these come out as without the option and
// the extended ones after them. Returns -1 when a step fails (nothing
// emitted), otherwise 0.
int16_t ReadHeaderFields(FieldTable table, uint32_t at, uint32_t dataSize, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    // Counted from before the first field: after a failed Read inside one,
    // the bytes of every later field are shifted as well.
    uint16_t endsBefore = BufEndOfFileCount(stream);
    uint32_t values[kMostFields];
    int inFile = 0;
    for (int i = 0; i < table.count; ++i) {
        const HeaderField& field = table.fields[i];
        if (!FieldInChunk(field.offset, field.size, dataSize)) break;
        if (field.offset != at && StepOver(stream, field.offset - at) != 0) return -1;
        uint32_t value = field.size == 2            ? BufReadWord(stream)
                         : field.order == kFourCc   ? BufReadDwordBE(stream)
                                                    : BufReadDword(stream);
        at = field.offset + field.size;
        if (inFile != i || BufEndOfFileCount(stream) != endsBefore) continue;
        if (field.order == kSignedMagnitude && static_cast<int32_t>(value) < 0) value = 0u - value;
        values[inFile++] = value;
    }
    for (int i = 0; i < inFile; ++i)
        if (table.fields[i].propertyNumber < SO_PROPERTY_EXTENDED_FIRST)
            PutNumberProperty(table.fields[i].propertyNumber, values[i], proc);
    for (int i = 0; i < inFile; ++i)
        if (table.fields[i].propertyNumber >= SO_PROPERTY_EXTENDED_FIRST)
            PutNumberProperty(table.fields[i].propertyNumber, values[i], proc);
    return 0;
}

FieldTable ChooseTable(FieldTable base, FieldTable extended, const FilterProc* proc)
{
    return proc->stream->extendedProperties ? extended : base;
}

int16_t HandleOpenDmlChunk(const ChunkHeader* chunk, uint32_t, void*, FilterProc* proc)
{
    if (chunk->id == kIdOpenDmlHeader && FieldInChunk(0, 4, chunk->size)) {
        uint16_t endsBefore = BufEndOfFileCount(proc->stream);
        uint32_t totalFrames = BufReadDword(proc->stream);
        if (BufEndOfFileCount(proc->stream) == endsBefore)
            PutNumberProperty(SO_PROPERTY_AVI_ODML_TOTAL_FRAMES, totalFrames, proc);
    }
    return 0;
}

int16_t HandleHeaderChunk(const ChunkHeader* chunk, uint32_t listEnd, void*, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    if (chunk->id == kIdMainHeader) {
        return ReadHeaderFields(ChooseTable(Table(kMainHeaderBase), Table(kMainHeaderExtended), proc), 0, chunk->size,
                                proc);
    } else if (chunk->id == kIdList) {
        uint32_t listType = BufReadDwordBE(stream);
        if (listType == kListStream) return ParseStreamList(NestedListEnd(chunk->end, listEnd), proc);
        // Its status is not needed: the header list goes on at this list's end.
        if (listType == kListOpenDml && stream->extendedProperties)
            WalkList(NestedListEnd(chunk->end, listEnd), HandleOpenDmlChunk, nullptr, proc);
    } else if (chunk->id == kIdDateTime && stream->extendedProperties) {
        PutTextProperty(SO_PROPERTY_AVI_DATE_TIME, chunk->size, BytesInsideList(chunk->size, listEnd, proc), proc);
    }
    return 0;
}

// What one stream list has seen so far.
struct StreamListState {
    uint32_t streamType; // from the first stream header whose type is not 0
    bool headerRead;     // a stream header gave its extended fields
};

// A stream header: its type, and with extended properties its further fields,
// from the list's first stream header only.
void ParseStreamHeader(uint32_t dataSize, StreamListState* state, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    if (!stream->extendedProperties || state->headerRead) {
        if (state->streamType == 0) state->streamType = BufReadDwordBE(stream);
        return;
    }
    state->headerRead = true;
    uint16_t endsBefore = BufEndOfFileCount(stream);
    uint32_t type = BufReadDwordBE(stream);
    if (state->streamType == 0) state->streamType = type;
    if (!FieldInChunk(0, kStreamTypeSize, dataSize) || BufEndOfFileCount(stream) != endsBefore) return;
    PutNumberProperty(SO_PROPERTY_AVI_STREAM_TYPE, type, proc);
    ReadHeaderFields(Table(kStreamHeaderExtended), kStreamTypeSize, dataSize, proc); // a failed step: go on at the end
}

int16_t HandleStreamChunk(const ChunkHeader* chunk, uint32_t listEnd, void* listState, FilterProc* proc)
{
    StreamListState* state = static_cast<StreamListState*>(listState);
    if (chunk->id == kIdStreamHeader) {
        ParseStreamHeader(chunk->size, state, proc);
    } else if (chunk->id == kIdStreamFormat) {
        ParseStreamFormat(state->streamType, chunk->size, proc); // a failed step yields nothing; go on at the end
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
    StreamListState state = {0, false};
    return WalkList(listEnd, HandleStreamChunk, &state, proc);
}

int16_t ParseStreamFormat(uint32_t streamType, uint32_t dataSize, FilterProc* proc)
{
    if (streamType == kStreamAudio)
        return ReadHeaderFields(ChooseTable(Table(kAudioFormatBase), Table(kAudioFormatExtended), proc), 0, dataSize,
                                proc);
    if (streamType == kStreamVideo)
        return ReadHeaderFields(ChooseTable(Table(kVideoFormatBase), Table(kVideoFormatExtended), proc), 0, dataSize,
                                proc);
    return 0;
}
