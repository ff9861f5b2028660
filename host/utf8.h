// The host's one UTF-8 validator. The text decoder asks it whether a byte
// text needs no conversion, the readable output which bytes to escape, the
// JSON serializer which bytes a replacement character stands for.
#ifndef RIFFMETA_HOST_UTF8_H
#define RIFFMETA_HOST_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace riffmeta::host {

struct Utf8Sequence {
    size_t length; // 1 to 4 when valid; else the units one U+FFFD replaces (at least 1)
    bool valid;
};

// The sequence at the start of `units` (count > 0): valid with its length,
// or invalid with the length of its maximal ill-formed subpart, as Unicode
// recommends for replacement. Invalid: overlong forms, surrogates, anything
// above U+10FFFF, a sequence cut short, and any unit wider than a byte.
template <class Unit>
inline Utf8Sequence ScanUtf8(const Unit* units, size_t count)
{
    auto at = [units](size_t i) { return static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(units[i])); };
    const uint32_t lead = at(0);
    if (lead < 0x80) return {1, true};
    size_t length;
    uint32_t low = 0x80; // the range of the second byte
    uint32_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // overlong below U+0800
        if (lead == 0xED) high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;  // overlong below U+10000
        if (lead == 0xF4) high = 0x8F; // above U+10FFFF
    } else {
        return {1, false}; // a continuation byte, C0, C1, F5 to FF, or a wide unit
    }
    for (size_t i = 1; i < length; ++i) {
        if (i == count) return {i, false};
        const uint32_t unit = at(i);
        if (unit < low || unit > high) return {i, false};
        low = 0x80;
        high = 0xBF;
    }
    return {length, true};
}

// The code point of a valid sequence of `length` units (as ScanUtf8 found it).
template <class Unit>
inline uint32_t DecodeUtf8(const Unit* units, size_t length)
{
    auto at = [units](size_t i) { return static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(units[i])); };
    if (length == 1) return at(0);
    uint32_t code = at(0) & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) code = code << 6 | (at(i) & 0x3F);
    return code;
}

// Whether all of `units` is valid UTF-8.
template <class Unit>
inline bool IsValidUtf8(const Unit* units, size_t count)
{
    size_t i = 0;
    while (i < count) {
        if (static_cast<std::make_unsigned_t<Unit>>(units[i]) < 0x80) {
            ++i;
            continue;
        }
        Utf8Sequence sequence = ScanUtf8(units + i, count - i);
        if (!sequence.valid) return false;
        i += sequence.length;
    }
    return true;
}

// The bytes of `text` as lower-case hex digits, two a byte: how a path that
// is not valid UTF-8 keeps its exact bytes in the JSON and CSV outputs
// (`path_bytes`), where the text itself shows U+FFFD for what cannot be
// shown.
inline void AppendHexBytes(std::string& out, std::string_view text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    out.reserve(out.size() + 2 * text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
}

} // namespace riffmeta::host

#endif
