// The file types that the filter reads, as the host identifies them.
#ifndef RIFFMETA_FILE_TYPES_H
#define RIFFMETA_FILE_TYPES_H

#include <stdint.h>

#include <riffmeta/riffmeta.h>

struct FileType {
    int16_t fileId;
    uint8_t kind;
    const char* displayName; // zero-terminated
};

inline constexpr FileType FileTypeTable[] = {
    {VW_FILE_ID_WAVE, VW_FILE_KIND, "Windows Sound"},
    {VW_FILE_ID_AVI, VW_FILE_KIND, "Windows Video"},
};
inline constexpr int kFileTypeCount = sizeof FileTypeTable / sizeof FileTypeTable[0];

#endif
