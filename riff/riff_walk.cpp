// The walk over the top level of the RIFF form.
#include "riff/riff.h"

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

} // namespace

void ParseRiff(FilterProc* proc)
{
    BufStream* stream = proc->stream;
    BufSeek(stream, 4, HOST_IO_SEEK_SET);
    uint16_t endsBefore = BufEndOfFileCount(stream);
    uint32_t formSize = BufReadDwordLE(stream);
    bool formSizeInFile = BufEndOfFileCount(stream) == endsBefore;
    uint32_t p = BufTell(stream);
    // The form's end, cut to the file: a file cut short, or written to a pipe
    // with a size that was never filled in, still yields what it holds.
    uint64_t formEnd = static_cast<uint64_t>(p) + formSize;
    uint32_t riffEnd = formEnd < proc->fileSize ? static_cast<uint32_t>(formEnd) : proc->fileSize;
    BufSeek(stream, p + 4, HOST_IO_SEEK_SET); // over the form type
    if (formSizeInFile && p < riffEnd) WalkChunks(riffEnd, HandleTopLevelChunk, nullptr, proc);
    proc->sectionPending = 0;
}
