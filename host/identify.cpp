// The form check from the first 12 bytes.
#include "identify.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <riffmeta/nuvex.h>
#include <riffmeta/riffmeta.h>

namespace riffmeta::host {
namespace {

// Classifies a file from its leading bytes alone and compares the length its header claims with
// its real one. Identify first rejects heads that are empty or under 12 bytes, then picks the
// container and form, then decodes the sizes, and leaves the truncation verdict to SetFileSize,
// which can run again once a pipe's length is known. Whoever calls Identify passes in whether the
// extended forms count; ExtendedFormsRead asks the module for that setting. Nothing is kept
// between calls.
constexpr std::string_view kRiff = "RIFF";
constexpr std::string_view kRifx = "RIFX";
constexpr std::string_view kRf64 = "RF64";
constexpr std::string_view kBw64 = "BW64";

bool StartsWith(std::span<const uint8_t> head, std::string_view magic)
{
    return head.size() >= magic.size() && std::memcmp(head.data(), magic.data(), magic.size()) == 0;
}

// Whether the bytes there are could begin a container id: the start of a
// file cut short, not some other short file.
bool CouldBegin(std::span<const uint8_t> head, std::string_view magic)
{
    // Only the shorter length is compared, so a two-byte "RI" matches both RIFF and RIFX. An empty
    // head would match every id, hence Identify turns it away first.
    size_t n = std::min(head.size(), magic.size());
    return std::memcmp(head.data(), magic.data(), n) == 0;
}

// A form type as text: printable ASCII kept, any other byte as \xNN.
std::string FormText(std::span<const uint8_t> form)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : form) {
        // The backslash and the single quote are escaped too, so the text stays unambiguous inside
        // the quotes of the error message.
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

uint32_t Le32At(std::span<const uint8_t> head, size_t at)
{
    // Each byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted by
    // 24 as an int would reach the sign bit. The caller ensures that four bytes exist from `at`.
    return static_cast<uint32_t>(head[at]) | static_cast<uint32_t>(head[at + 1]) << 8 |
           static_cast<uint32_t>(head[at + 2]) << 16 | static_cast<uint32_t>(head[at + 3]) << 24;
}

uint32_t Be32At(std::span<const uint8_t> head, size_t at)
{
    return static_cast<uint32_t>(head[at]) << 24 | static_cast<uint32_t>(head[at + 1]) << 16 |
           static_cast<uint32_t>(head[at + 2]) << 8 | static_cast<uint32_t>(head[at + 3]);
}

// An RF64 or BW64 form's ds64 form size, when the head holds a ds64 chunk
// first with that field (as the module reads it: below 2^62).
std::optional<uint64_t> Ds64FormSize(std::span<const uint8_t> head)
{
    // The length test must come first: it covers the reads up to offset 27. The chunk's own size,
    // at 16, must be at least 8 to hold the form size.
    if (head.size() < kIdentifyHeadBytes || std::memcmp(head.data() + 12, "ds64", 4) != 0 || Le32At(head, 16) < 8)
        return std::nullopt;
    uint64_t size = Le32At(head, 20) | uint64_t{Le32At(head, 24)} << 32;
    // The bound also keeps the later addition of 8 from wrapping.
    if (size >= uint64_t{1} << 62) return std::nullopt;
    return size;
}

} // namespace

Result<Identification> Identify(std::span<const uint8_t> head, uint64_t fileSize, bool extendedForms)
{
    if (head.empty()) return Problem(ErrorKind::kEmpty, "empty file");
    if (head.size() < kIdentifyBytes) {
        if (CouldBegin(head, kRiff) || CouldBegin(head, kRifx) || CouldBegin(head, kRf64) ||
            (extendedForms && CouldBegin(head, kBw64)))
            return Problem(ErrorKind::kShort, "too short for a RIFF header: " + std::to_string(head.size()) + " bytes");
        return Problem(ErrorKind::kNotRiff, "not a RIFF file");
    }
    Identification id;
    std::string_view form(reinterpret_cast<const char*>(head.data() + 8), 4);
    // Read by the module as WAVE: big-endian, or with 64-bit sizes. Another
    // form of theirs is refused as without the option.
    if (extendedForms && form == "WAVE" &&
        (StartsWith(head, kRifx) || StartsWith(head, kRf64) || StartsWith(head, kBw64))) {
        // The view is set to a constant, not to the head's bytes, so it stays valid after the
        // caller's buffer is gone.
        id.container = StartsWith(head, kRifx) ? kRifx : StartsWith(head, kRf64) ? kRf64 : kBw64;
        id.fileType = VW_FILE_ID_WAVE;
    } else {
        if (StartsWith(head, kRf64)) return Problem(ErrorKind::kRf64, "RF64 (64-bit WAVE) is not read");
        if (StartsWith(head, kRifx)) return Problem(ErrorKind::kRifx, "big-endian RIFX is not read");
        if (!StartsWith(head, kRiff)) return Problem(ErrorKind::kNotRiff, "not a RIFF file");
        if (form == "WAVE") {
            id.fileType = VW_FILE_ID_WAVE;
        } else if (form == "AVI ") {
            id.fileType = VW_FILE_ID_AVI;
        } else {
            return Problem(ErrorKind::kOtherRiff,
                           "RIFF form '" + FormText(head.subspan(8, 4)) + "' is neither WAVE nor AVI");
        }
    }
    id.formSize = id.container == kRifx ? Be32At(head, 4) : Le32At(head, 4);
    // Added in 64 bits: 0xFFFFFFFF gives 4294967303, where 32 bits would wrap to 7.
    id.declaredSize = uint64_t{8} + id.formSize;
    id.streamed = id.formSize == kStreamedFormSize;
    // Without a usable ds64 size the form stays streamed, and so counts as truncated.
    if (id.streamed && id.container != kRiff && id.container != kRifx) {
        if (std::optional<uint64_t> ds64 = Ds64FormSize(head)) {
            id.declaredSize = uint64_t{8} + *ds64;
            id.streamed = false;
        }
    }
    SetFileSize(id, fileSize);
    return id;
}

bool ExtendedFormsRead()
{
    uint32_t value = 0;
    uint32_t size = sizeof value;
    // A failed query counts as the option being off.
    return UTGetGlobalOption(NUVEX_OPTION_EXTENDED_PROPERTIES, &value, &size) == 0 && value != 0;
}

void SetFileSize(Identification& id, uint64_t fileSize)
{
    id.fileSize = fileSize;
    // Extra bytes past the declared end are no truncation: with 2084 declared, 2090 actual bytes
    // give false and 2000 give true.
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
