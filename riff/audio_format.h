// The fields of a WAVE format ("fmt " chunk, and an AVI audio stream's
// format) that become properties: the channel count and the sample rate.
#ifndef RIFFMETA_AUDIO_FORMAT_H
#define RIFFMETA_AUDIO_FORMAT_H

#include <stdint.h>

#include "common/filter_proc.h"

// Data offsets of a WAVE format's channel count and sample rate.
constexpr uint32_t kAudioChannelsOffset = 2;
constexpr uint32_t kAudioSampleRateOffset = 4;

// Reads a WAVE format's channel count and sample rate, two bytes into the
// data at the reader's position, and emits 224 and 225. A value not wholly in
// the chunk's `dataSize` bytes or in the file is not emitted. Returns -1 when
// the step over the format tag fails.
int16_t ParseAudioFields(uint32_t dataSize, FilterProc* proc);
// As ParseAudioFields, with the reader already at the channel count (data
// offset 2) and the channel count known to lie inside the chunk.
void ReadAudioFields(uint32_t dataSize, FilterProc* proc);

#endif
