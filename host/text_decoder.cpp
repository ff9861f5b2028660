// The decoding of texts: a copy for valid UTF-8 in the default set, iconv
// for the rest, U+FFFD for what no codec takes.
#include "text_decoder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "utf8.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::host {
namespace {

struct CodecRow {
    const char* iconvName;
    std::string_view displayName;
    size_t unitBytes; // bytes skipped past an undecodable unit
};
// Indexed by TextDecoder::Codec.
constexpr CodecRow kCodecs[] = {
    {"UTF-8", "UTF-8", 1},         {"WINDOWS-1252", "Windows-1252", 1}, {"ISO-2022-JP", "ISO-2022-JP", 1},
    {"SHIFT_JIS", "Shift_JIS", 1}, {"UTF-16LE", "UTF-16", 2},
};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD in UTF-8
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// Converts `in` to UTF-8 through `cd`. Strict: false at the first byte that
// does not decode. Otherwise each such unit becomes U+FFFD and sets `lossy`.
bool Convert(iconv_t cd, std::string_view in, size_t unitBytes, bool strict, std::string& out, bool& lossy)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    std::array<char, 4096> chunk;
    while (inLeft > 0) {
        char* outPtr = chunk.data();
        size_t outLeft = chunk.size();
        size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        int error = errno;
        out.append(chunk.data(), chunk.size() - outLeft);
        if (result != static_cast<size_t>(-1)) break;
        if (error == E2BIG) continue;
        if (strict) return false;
        lossy = true;
        out += kReplacement;
        if (error == EINVAL) break; // an incomplete sequence at the end
        size_t skip = std::min(unitBytes, inLeft);
        inPtr += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush a stateful codec's pending output.
    char* outPtr = chunk.data();
    size_t outLeft = chunk.size();
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(chunk.data(), chunk.size() - outLeft);
    return true;
}

// The length of `units` without an incomplete UTF-8 sequence at its very
// end (a lead byte and fewer continuation bytes than it needs), when all
// before it is valid UTF-8; kNoIncompleteEnd otherwise (no such sequence,
// or another fault).
constexpr size_t kNoIncompleteEnd = SIZE_MAX;
size_t ValidBeforeAnIncompleteEnd(const uint16_t* units, size_t count)
{
    size_t i = 0;
    while (i < count) {
        if (units[i] < 0x80) {
            ++i;
            continue;
        }
        const Utf8Sequence sequence = ScanUtf8(units + i, count - i);
        if (sequence.valid) {
            i += sequence.length;
            continue;
        }
        // Cut short: a lead byte whose sequence is well-formed up to the end.
        const bool lead = units[i] >= 0xC2 && units[i] <= 0xF4;
        return lead && i + sequence.length == count ? i : kNoIncompleteEnd;
    }
    return kNoIncompleteEnd;
}

} // namespace

TextDecoder::~TextDecoder()
{
    for (iconv_t cd : descriptors_)
        if (cd != kNoDescriptor) iconv_close(cd);
}

iconv_t TextDecoder::Descriptor(Codec codec)
{
    if (descriptors_[codec] == kNoDescriptor) descriptors_[codec] = iconv_open("UTF-8", kCodecs[codec].iconvName);
    return descriptors_[codec];
}

TextDecoder::Decoded TextDecoder::DecodeBytes(std::span<const uint16_t> units, std::span<const Codec> tryStrict,
                                              Codec lastResort)
{
    // Byte texts carry byte values; anything wider (the reader's end-of-file
    // code) splits the text and stands as U+FFFD.
    std::vector<std::string> segments(1);
    for (uint16_t unit : units) {
        if (unit <= 0xFF) {
            segments.back() += static_cast<char>(unit);
        } else {
            segments.emplace_back();
        }
    }
    auto convertAll = [&](Codec codec, bool strict, Decoded& decoded) {
        iconv_t cd = Descriptor(codec);
        if (cd == kNoDescriptor) return false;
        decoded.text.clear();
        decoded.lossy = segments.size() > 1;
        for (size_t i = 0; i < segments.size(); ++i) {
            if (i > 0) decoded.text += kReplacement;
            if (!Convert(cd, segments[i], kCodecs[codec].unitBytes, strict, decoded.text, decoded.lossy)) return false;
        }
        decoded.encoding = kCodecs[codec].displayName;
        return true;
    };
    Decoded decoded;
    for (Codec codec : tryStrict)
        if (convertAll(codec, true, decoded)) return decoded;
    if (convertAll(lastResort, false, decoded)) return decoded;
    // No codec at all (a C library without iconv tables): keep ASCII only.
    decoded = {};
    for (uint16_t unit : units) {
        if (unit >= 0x20 && unit < 0x7F) {
            decoded.text += static_cast<char>(unit);
        } else {
            decoded.text += kReplacement;
            decoded.lossy = true;
        }
    }
    decoded.encoding = "ASCII";
    return decoded;
}

TextDecoder::Decoded TextDecoder::Decode(uint32_t charSet, std::span<const uint16_t> units, bool endsEarly)
{
    Decoded decoded;
    Decode(charSet, units, decoded, endsEarly);
    return decoded;
}

void TextDecoder::Decode(uint32_t charSet, std::span<const uint16_t> units, Decoded& decoded, bool endsEarly)
{
    // Most texts: the default set and valid UTF-8 (ASCII included), which
    // iconv would only copy.
    if (charSet != SO_CHARSET_UNICODE && charSet != SO_CHARSET_JIS) {
        decoded.text.resize(units.size());
        char* out = decoded.text.data();
        // ASCII, copied as it is checked: four units a step, then one.
        size_t i = 0;
        for (; i + 4 <= units.size(); i += 4) {
            if ((units[i] | units[i + 1] | units[i + 2] | units[i + 3]) >= 0x80) break;
            out[i] = static_cast<char>(units[i]);
            out[i + 1] = static_cast<char>(units[i + 1]);
            out[i + 2] = static_cast<char>(units[i + 2]);
            out[i + 3] = static_cast<char>(units[i + 3]);
        }
        while (i < units.size() && units[i] < 0x80) {
            out[i] = static_cast<char>(units[i]);
            ++i;
        }
        if (i == units.size() || IsValidUtf8(units.data() + i, units.size() - i)) {
            for (; i < units.size(); ++i) out[i] = static_cast<char>(units[i]); // each unit is one byte
            decoded.encoding = kCodecs[kUtf8].displayName;
            decoded.lossy = false;
            return;
        }
        // A text cut inside its last character: that character's first bytes
        // say nothing of the encoding.
        const size_t whole =
            endsEarly ? ValidBeforeAnIncompleteEnd(units.data() + i, units.size() - i) : kNoIncompleteEnd;
        if (whole != kNoIncompleteEnd) {
            for (const size_t end = i + whole; i < end; ++i) out[i] = static_cast<char>(units[i]);
            decoded.text.resize(i);
            decoded.encoding = kCodecs[kUtf8].displayName;
            decoded.lossy = false;
            return;
        }
    }
    decoded = DecodeSlowly(charSet, units);
}

TextDecoder::Decoded TextDecoder::DecodeSlowly(uint32_t charSet, std::span<const uint16_t> units)
{
    if (charSet == SO_CHARSET_UNICODE) {
        std::string bytes;
        bytes.reserve(units.size() * 2);
        for (uint16_t unit : units) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        Decoded decoded;
        decoded.encoding = kCodecs[kUtf16Le].displayName;
        iconv_t cd = Descriptor(kUtf16Le);
        if (cd != kNoDescriptor && Convert(cd, bytes, 2, false, decoded.text, decoded.lossy)) return decoded;
        return DecodeBytes(units, {}, kWindows1252);
    }
    if (charSet == SO_CHARSET_JIS) {
        static constexpr Codec kJis[] = {kIso2022Jp, kShiftJis};
        return DecodeBytes(units, kJis, kShiftJis);
    }
    static constexpr Codec kDefault[] = {kUtf8};
    return DecodeBytes(units, kDefault, kWindows1252);
}

} // namespace riffmeta::host
