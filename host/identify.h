// File identification, done by the host before the module sees a file: the
// first 12 bytes name the form, and the form size says whether the file holds
// all that its header claims. A file that is not WAVE or AVI gets a reason a
// user recognises (an empty file, RF64, a WebP image) and a stable kind.
#ifndef RIFFMETA_HOST_IDENTIFY_H
#define RIFFMETA_HOST_IDENTIFY_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "result.h"

namespace riffmeta::host {

inline constexpr size_t kIdentifyBytes = 12;
// With the extended forms, the head's bytes that Identify reads at most: an
// RF64 form's ds64 header and form size follow the first 12.
inline constexpr size_t kIdentifyHeadBytes = 28;
// The form size of a file written by a tool that could not seek back to fill
// it in (ffmpeg writing to a pipe).
inline constexpr uint32_t kStreamedFormSize = 0xFFFFFFFFu;

struct Identification {
    int16_t fileType = 0;      // VW_FILE_ID_WAVE or VW_FILE_ID_AVI
    std::string_view container = "RIFF"; // the form's id: RIFF, or with the extended forms RIFX, RF64, BW64
    uint32_t formSize = 0;     // as stored at offset 4 (big-endian in RIFX)
    // The file's length as its header claims: 8 + formSize, or for RF64 and
    // BW64 8 + the ds64 chunk's 64-bit form size that a stored 0xFFFFFFFF
    // stands for.
    uint64_t declaredSize = 0;
    uint64_t fileSize = 0;     // the file's actual length
    bool truncated = false;    // declaredSize > fileSize, or a streamed form size
    bool streamed = false;     // formSize == kStreamedFormSize, and no ds64 size stands for it
};

// `head` is the file's first bytes (up to kIdentifyHeadBytes; fewer only
// when the file is that short), `fileSize` its length. A file that is not
// RIFF WAVE or AVI fails with a reason and its kind: Empty, Short, Rf64,
// Rifx, OtherRiff or NotRiff. With `extendedForms` (the module's option 113,
// which reads them) RIFX, RF64 and BW64 WAVE forms are WAVE too.
Result<Identification> Identify(std::span<const uint8_t> head, uint64_t fileSize, bool extendedForms = false);

// Whether the module reads the RIFX, RF64 and BW64 forms: option 113 is set
// (non-zero), as the module asks it for each reader.
bool ExtendedFormsRead();

// Sets the file's actual length and what follows from it (truncated), for
// a length learnt after the identification (a pipe read to its end).
void SetFileSize(Identification& id, uint64_t fileSize);

// "wave" or "avi", for the JSON output.
std::string_view FileTypeKey(int16_t fileType);

} // namespace riffmeta::host

#endif
