// The walk over the top level of the RIFF form; with option 113 also of the
// RIFX, RF64 and BW64 forms.
#include "riff/riff.h"

#include "output/emit.h"
#include "riff/audio_format.h"
#include "riff/bext.h"
#include "riff/chunk_walk.h"
#include "riff/fourcc.h"
#include "riff/id3_tag.h"
#include "riff/wave_format.h"

namespace {

typedef int16_t (*ListParser)(uint32_t listEnd, FilterProc* proc);

struct ListKind {
    uint32_t listType;
    ListParser parse;
};

// The top-level lists that have a handler; every other list is stepped over.
const ListKind kTopLevelLists[] = {
    {kListInfo, ParseInfoList},
    {kListExif, ParseExifList},
    {kListHeader, ParseHeaderList},
};

typedef void (*ChunkParser)(const ChunkHeader* chunk, uint32_t listEnd, FilterProc* proc);

struct ChunkKind {
    uint32_t id;
    ChunkParser parse;
};

// The top-level chunks read only for the extended properties (option 113),
// beside the format's, fact's and data's of ParseWaveChunk.
const ChunkKind kExtendedChunks[] = {
    {kIdBroadcast, ParseBroadcastChunk},
    {kIdIxml, ParseIxmlChunk},
    {kIdId3, ParseId3Chunk},
    {kIdId3Upper, ParseId3Chunk},
};

void ParseExtendedChunk(const ChunkHeader* chunk, uint32_t listEnd, FilterProc* proc)
{
    for (const ChunkKind& kind : kExtendedChunks) {
        if (kind.id == chunk->id) {
            kind.parse(chunk, listEnd, proc);
            return;
        }
    }
    ParseWaveChunk(chunk, proc);
}

int16_t HandleTopLevelChunk(const ChunkHeader* chunk, uint32_t listEnd, void*, FilterProc* proc)
{
    if (chunk->id == kIdList) {
        uint32_t listType = BufReadDwordBE(proc->stream);
        for (const ListKind& kind : kTopLevelLists)
            if (kind.listType == listType) kind.parse(chunk->end, proc); // status not needed: the walk seeks to the end
    } else if (chunk->id == kIdFormat) {
        // A failed step yields nothing; the walk goes on at the end.
        if (proc->stream->extendedProperties) {
            ParseWaveFormat(chunk->size, proc);
        } else {
            ParseAudioFields(chunk->size, proc);
        }
    } else if (proc->stream->extendedProperties) {
        ParseExtendedChunk(chunk, listEnd, proc);
    }
    return 0;
}

// The four form ids that the walk reads, each emitted as the container.
const uint32_t kContainers[] = {kIdRiff, kIdRifx, kIdRf64, kIdBw64};

// Option 113: reads the form's id at offset 0 into `id` and emits it as the
// container when it is one of kContainers; a RIFX form's integers are
// big-endian from here on. False when the id is not in the file (nor, then,
// anything after it). Leaves the reader at offset 4.
bool ReadContainer(uint32_t* id, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    BufSeek(stream, 0, HOST_IO_SEEK_SET);
    uint16_t endsBefore = BufEndOfFileCount(stream);
    *id = BufReadDwordBE(stream);
    if (BufEndOfFileCount(stream) != endsBefore) return false;
    for (uint32_t container : kContainers) {
        if (*id != container) continue;
        // The id's bytes again, from the buffer that holds them.
        BufSeek(stream, 0, HOST_IO_SEEK_SET);
        PutTextProperty(SO_PROPERTY_CONTAINER, 4, 4, proc);
    }
    stream->bigEndian = *id == kIdRifx;
    return true;
}

// ds64's 64-bit values at their data offsets.
constexpr uint32_t kDs64FormSizeOffset = 0;
constexpr uint32_t kDs64DataSizeOffset = 8;
constexpr uint32_t kDs64SampleCountOffset = 16;
// A 64-bit size or count from 2^62 on is taken for none: no file holds that
// much, and positions computed from it could overflow.
constexpr uint64_t kDs64Limit = uint64_t{1} << 62;

// The 64-bit value at `offset` into a ds64 chunk of `dataSize` bytes, read
// in turn from the reader's position; kNoDs64Size when it lies past the
// chunk's or the file's end, or from kDs64Limit on.
uint64_t ReadDs64Value(uint32_t offset, uint32_t dataSize, BufStream* stream)
{
    if (!FieldInChunk(offset, 8, dataSize)) return kNoDs64Size;
    uint16_t endsBefore = BufEndOfFileCount(stream);
    uint64_t low = BufReadDwordLE(stream);
    uint64_t high = BufReadDwordLE(stream);
    uint64_t value = high << 32 | low;
    if (BufEndOfFileCount(stream) != endsBefore || value >= kDs64Limit) return kNoDs64Size;
    return value;
}

// An RF64 or BW64 form's ds64 chunk, which must come first (offset 12):
// emits its form size and sample count, keeps its data size for the data
// chunk (TakeDs64Size) and returns its form size, kNoDs64Size for each value
// that it does not give. The table of other chunks' sizes after them is not
// read: only the data chunk's size passes 32 bits in the files written. The
// reader is left at offset 12, where the walk handles ds64 as any chunk.
uint64_t ReadDs64(FilterProc* proc)
{
    BufStream* stream = proc->stream;
    uint32_t start = BufTell(stream);
    ChunkHeader chunk;
    if (!ReadChunkHeader(&chunk, stream) || chunk.id != kIdDs64) {
        BufSeek(stream, start, HOST_IO_SEEK_SET);
        return kNoDs64Size;
    }
    uint64_t formSize = ReadDs64Value(kDs64FormSizeOffset, chunk.size, stream);
    proc->ds64DataSize = ReadDs64Value(kDs64DataSizeOffset, chunk.size, stream);
    uint64_t sampleCount = ReadDs64Value(kDs64SampleCountOffset, chunk.size, stream);
    if (formSize != kNoDs64Size) PutWideNumberProperty(SO_PROPERTY_DS64_FORM_SIZE, formSize, proc);
    if (sampleCount != kNoDs64Size) PutWideNumberProperty(SO_PROPERTY_DS64_SAMPLE_COUNT, sampleCount, proc);
    BufSeek(stream, start, HOST_IO_SEEK_SET);
    return formSize;
}

} // namespace

void ParseRiff(FilterProc* proc)
{
    BufStream* stream = proc->stream;
    stream->bigEndian = false;
    proc->ds64DataSize = kNoDs64Size;
    uint32_t container = 0;
    if (!stream->extendedProperties) {
        BufSeek(stream, 4, HOST_IO_SEEK_SET);
    } else if (!ReadContainer(&container, proc)) { // leaves the reader at 4, as the seek above
        proc->sectionPending = 0;
        return;
    }
    uint16_t endsBefore = BufEndOfFileCount(stream);
    uint32_t formSize = BufReadDword(stream);
    bool formSizeInFile = BufEndOfFileCount(stream) == endsBefore;
    uint32_t p = BufTell(stream);
    uint64_t formEnd = static_cast<uint64_t>(p) + formSize;
    BufSeek(stream, p + 4, HOST_IO_SEEK_SET); // over the form type
    if (container == kIdRf64 || container == kIdBw64) {
        uint64_t ds64FormSize = ReadDs64(proc);
        if (formSize == kSizeInDs64 && ds64FormSize != kNoDs64Size) formEnd = p + ds64FormSize;
    }
    // The form's end, cut to the file: a file cut short, or written to a pipe
    // with a size that was never filled in, still yields what it holds.
    uint32_t riffEnd = formEnd < proc->fileSize ? static_cast<uint32_t>(formEnd) : proc->fileSize;
    if (formSizeInFile && p < riffEnd) WalkChunks(riffEnd, HandleTopLevelChunk, nullptr, proc);
    proc->sectionPending = 0;
}
