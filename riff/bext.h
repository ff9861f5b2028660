// A WAVE form's Broadcast Wave ("bext") and iXML chunks as extended
// properties: only when the host set option 113. Without it the walk steps
// over both chunks unread, as it always did.
#ifndef RIFFMETA_BEXT_H
#define RIFFMETA_BEXT_H

#include <stdint.h>

#include "common/filter_proc.h"
#include "riff/chunk_walk.h"

// Entered at the start of a top-level "bext" chunk's data, in the form that
// ends at `listEnd`: emits its fields in file order, each only while it lies
// inside the chunk, the form and the file.
void ParseBroadcastChunk(const ChunkHeader* chunk, uint32_t listEnd, FilterProc* proc);

// Entered at the start of a top-level "iXML" chunk's data: its bytes as one
// text property, as far as the form and the file hold them.
void ParseIxmlChunk(const ChunkHeader* chunk, uint32_t listEnd, FilterProc* proc);

#endif
