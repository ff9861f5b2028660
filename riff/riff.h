// The RIFF metadata parser: one walk over the form, and the handlers of the
// INFO, Exif and AVI header lists. Each handler is entered with the reader
// just after its list type and returns 0, or -1 after a failed seek.
#ifndef RIFFMETA_RIFF_H
#define RIFFMETA_RIFF_H

#include <stdint.h>

#include "common/filter_proc.h"
#include "riff/text_entries.h"

// The INFO entries and the Exif entries that become text properties.
constexpr int kInfoEntryCount = 23;
constexpr int kExifEntryCount = 6;
extern const TextEntry kInfoEntries[kInfoEntryCount];
extern const TextEntry kExifEntries[kExifEntryCount];

// Walks the file bound to `proc`, emits its properties in file order and
// clears sectionPending.
void ParseRiff(FilterProc* proc);

int16_t ParseInfoList(uint32_t listEnd, FilterProc* proc);
int16_t ParseExifList(uint32_t listEnd, FilterProc* proc);
int16_t ParseHeaderList(uint32_t listEnd, FilterProc* proc);
int16_t ParseStreamList(uint32_t listEnd, FilterProc* proc);
// Entered at the start of a "strf" chunk's data, of `dataSize` bytes.
int16_t ParseStreamFormat(uint32_t streamType, uint32_t dataSize, FilterProc* proc);

#endif
