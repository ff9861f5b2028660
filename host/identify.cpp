// The form check from the first 12 bytes.
#include "identify.h"

#include <algorithm>
#include <cstring>

#include <riffmeta/riffmeta.h>

namespace riffmeta::host {
namespace {

constexpr std::string_view kRiff = "RIFF";
constexpr std::string_view kRifx = "RIFX";
constexpr std::string_view kRf64 = "RF64";

bool StartsWith(std::span<const uint8_t> head, std::string_view magic)
{
    return head.size() >= magic.size() && std::memcmp(head.data(), magic.data(), magic.size()) == 0;
}

// Whether the bytes there are could begin a container id: the start of a
// file cut short, not some other short file.
bool CouldBegin(std::span<const uint8_t> head, std::string_view magic)
{
    size_t n = std::min(head.size(), magic.size());
    return std::memcmp(head.data(), magic.data(), n) == 0;
}

// A form type as text: printable ASCII kept, any other byte as \xNN.
std::string FormText(std::span<const uint8_t> form)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : form) {
        if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '\'') {
            text += static_cast<char>(byte);
        } else {
            text += "\\x";
            text += kDigits[byte >> 4];
            text += kDigits[byte & 0xF];
        }
    }
    return text;
}

Error Problem(ErrorKind kind, std::string reason) { return Error{std::move(reason), kind}; }

} // namespace

Result<Identification> Identify(std::span<const uint8_t> head, uint64_t fileSize)
{
    if (head.empty()) return Problem(ErrorKind::kEmpty, "empty file");
    if (head.size() < kIdentifyBytes) {
        if (CouldBegin(head, kRiff) || CouldBegin(head, kRifx) || CouldBegin(head, kRf64))
            return Problem(ErrorKind::kShort, "too short for a RIFF header: " + std::to_string(head.size()) + " bytes");
        return Problem(ErrorKind::kNotRiff, "not a RIFF file");
    }
    if (StartsWith(head, kRf64)) return Problem(ErrorKind::kRf64, "RF64 (64-bit WAVE) is not read");
    if (StartsWith(head, kRifx)) return Problem(ErrorKind::kRifx, "big-endian RIFX is not read");
    if (!StartsWith(head, kRiff)) return Problem(ErrorKind::kNotRiff, "not a RIFF file");
    Identification id;
    if (std::memcmp(head.data() + 8, "WAVE", 4) == 0) {
        id.fileType = VW_FILE_ID_WAVE;
    } else if (std::memcmp(head.data() + 8, "AVI ", 4) == 0) {
        id.fileType = VW_FILE_ID_AVI;
    } else {
        return Problem(ErrorKind::kOtherRiff,
                       "RIFF form '" + FormText(head.subspan(8, 4)) + "' is neither WAVE nor AVI");
    }
    id.formSize = static_cast<uint32_t>(head[4]) | static_cast<uint32_t>(head[5]) << 8 |
                  static_cast<uint32_t>(head[6]) << 16 | static_cast<uint32_t>(head[7]) << 24;
    id.declaredSize = uint64_t{8} + id.formSize;
    id.streamed = id.formSize == kStreamedFormSize;
    SetFileSize(id, fileSize);
    return id;
}

void SetFileSize(Identification& id, uint64_t fileSize)
{
    id.fileSize = fileSize;
    id.truncated = id.streamed || id.declaredSize > fileSize;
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
