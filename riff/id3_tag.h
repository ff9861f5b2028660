// An ID3v2 tag (versions 2.2, 2.3 and 2.4) in a WAVE form's "id3 " or
// "ID3 " chunk, as TagLib-based taggers and music players write it: the
// text frames a cataloguer reads, as extended text properties. Only when
// the host set option 113; without it these chunks are stepped over as
// every unknown chunk is.
#ifndef RIFFMETA_ID3_TAG_H
#define RIFFMETA_ID3_TAG_H

#include "common/filter_proc.h"
#include "riff/chunk_walk.h"

// Entered at the start of the chunk's data, in the form that ends at
// `formEnd`. Reads nothing past the chunk's declared end, the form's, the
// tag's or the file's; the walk seeks to the chunk's end after it.
void ParseId3Chunk(const ChunkHeader* chunk, uint32_t formEnd, FilterProc* proc);

#endif
