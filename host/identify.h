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
// The form size of a file written by a tool that could not seek back to fill
// it in (ffmpeg writing to a pipe).
inline constexpr uint32_t kStreamedFormSize = 0xFFFFFFFFu;

struct Identification {
    int16_t fileType = 0;      // VW_FILE_ID_WAVE or VW_FILE_ID_AVI
    uint32_t formSize = 0;     // as stored at offset 4
    uint64_t declaredSize = 0; // 8 + formSize: the file's length as its header claims
    uint64_t fileSize = 0;     // the file's actual length
    bool truncated = false;    // declaredSize > fileSize, or a streamed form size
    bool streamed = false;     // formSize == kStreamedFormSize
};

// `head` is the file's first bytes (up to kIdentifyBytes; fewer only when
// the file is that short), `fileSize` its length. A file that is not RIFF
// WAVE or AVI fails with a reason and its kind: Empty, Short, Rf64, Rifx,
// OtherRiff or NotRiff.
Result<Identification> Identify(std::span<const uint8_t> head, uint64_t fileSize);

// Sets the file's actual length and what follows from it (truncated), for
// a length learnt after the identification (a pipe read to its end).
void SetFileSize(Identification& id, uint64_t fileSize);

// "wave" or "avi", for the JSON output.
std::string_view FileTypeKey(int16_t fileType);

} // namespace riffmeta::host

#endif
