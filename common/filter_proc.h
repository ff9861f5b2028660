// FilterProc: the per-document block. Every entry point that works on a
// document takes it last; the filter keeps no per-document state elsewhere,
// apart from the reader it points to.
#ifndef RIFFMETA_FILTER_PROC_H
#define RIFFMETA_FILTER_PROC_H

#include <stdint.h>

#include <riffmeta/riffmeta.h>

// Entries of the SO routine table, indexed by routine number. Slots 0, 119
// and 120 have no routine number and stay null.
constexpr int kSoTableSlots = SO_ROUTINE_MAX + 1;

constexpr uint64_t kNoDs64Size = UINT64_MAX;

struct FilterProc {
    BufStream* stream;       // reader of the bound file; not owned; null while unbound
    int16_t fileId;          // host file type given to VwStreamOpen
    uint32_t fileSize;       // file length in bytes, found at open
    uint32_t sectionPending; // non-zero while the metadata walk is still to run
    uint32_t fieldCounter;   // number of the next numeric property's field
    // An RF64 or BW64 form's data size from its ds64 chunk (option 113
    // only), which stands for the data chunk's stored 0xFFFFFFFF;
    // kNoDs64Size for every other form and when ds64 gives none.
    uint64_t ds64DataSize;
    SoRoutine soRoutines[kSoTableSlots];
    void* userData1; // passed back with every SO routine call
    void* userData2;
    FilterProc* self; // the block's own address, released through it
};

#endif
