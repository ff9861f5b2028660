// The form check from the first 12 bytes.
#include "identify.h"

#include <cstring>
#include <string>

#include <riffmeta/riffmeta.h>

namespace riffmeta::host {

Result<Identification> Identify(std::span<const uint8_t> head, uint64_t fileSize)
{
    if (head.size() < kIdentifyBytes || std::memcmp(head.data(), "RIFF", 4) != 0)
        return Error{std::string(kNotRiffReason), ErrorKind::kNotRiff};
    Identification id;
    if (std::memcmp(head.data() + 8, "WAVE", 4) == 0) {
        id.fileType = VW_FILE_ID_WAVE;
    } else if (std::memcmp(head.data() + 8, "AVI ", 4) == 0) {
        id.fileType = VW_FILE_ID_AVI;
    } else {
        return Error{std::string(kNotRiffReason), ErrorKind::kNotRiff};
    }
    id.formSize = static_cast<uint32_t>(head[4]) | static_cast<uint32_t>(head[5]) << 8 |
                  static_cast<uint32_t>(head[6]) << 16 | static_cast<uint32_t>(head[7]) << 24;
    id.declaredSize = uint64_t{8} + id.formSize;
    id.fileSize = fileSize;
    id.streamed = id.formSize == kStreamedFormSize;
    id.truncated = id.streamed || id.declaredSize > fileSize;
    return id;
}

std::string_view FileTypeKey(int16_t fileType)
{
    switch (fileType) {
    case VW_FILE_ID_WAVE: return "wave";
    case VW_FILE_ID_AVI: return "avi";
    default: return "unknown";
    }
}

} // namespace riffmeta::host
