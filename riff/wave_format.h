// A WAVE form's format, fact and data chunks as extended properties: only
// when the host set option 113. Without it the walk reads these chunks as
// it always did (the format's channel count and sample rate, nothing else).
#ifndef RIFFMETA_WAVE_FORMAT_H
#define RIFFMETA_WAVE_FORMAT_H

#include <stdint.h>

#include "riff/chunk_walk.h"
#include "common/filter_proc.h"

// Entered at the start of a "fmt " chunk's data of `dataSize` bytes: emits
// the channel count and sample rate as ParseAudioFields does, then the
// format's further fields. Returns -1 when a step fails.
int16_t ParseWaveFormat(uint32_t dataSize, FilterProc* proc);

// Entered at the start of any other top-level chunk's data: a "data" chunk
// gives its size, a "fact" chunk its sample count; others nothing.
void ParseWaveChunk(const ChunkHeader* chunk, FilterProc* proc);

#endif
