// File identification, done by the host before the module sees a file: the
// first 12 bytes name the form, and the form size says whether the file holds
// all that its header claims.
#ifndef RIFFMETA_HOST_IDENTIFY_H
#define RIFFMETA_HOST_IDENTIFY_H

#include <cstdint>
#include <span>
#include <string_view>

#include "result.h"

namespace riffmeta::host {

inline constexpr size_t kIdentifyBytes = 12;
inline constexpr std::string_view kNotRiffReason = "not a RIFF WAVE or AVI file";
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

// `head` is the file's first bytes (up to kIdentifyBytes), `fileSize` its
// length. Fails with kNotRiffReason for anything but "RIFF" <size> "WAVE" or
// "AVI ": RF64, RIFX and short files included.
Result<Identification> Identify(std::span<const uint8_t> head, uint64_t fileSize);

// "wave" or "avi", for the JSON output.
std::string_view FileTypeKey(int16_t fileType);

} // namespace riffmeta::host

#endif
