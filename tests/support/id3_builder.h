// ID3v2 tags for the builder's chunks:
//   Chunk("id3 ", Id3Tag(4, 0, Frame24("TIT2", Latin1("Song")) + Frame24("TPE1", Utf8("Band"))))
#ifndef RIFFMETA_TESTS_ID3_BUILDER_H
#define RIFFMETA_TESTS_ID3_BUILDER_H

#include <cstdint>
#include <string>

#include "riff_builder.h"

namespace riffmeta::test {

inline Bytes Be24(uint32_t v) { return Bytes{char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)}; }
// Seven bits a byte, the top bit clear: the tag's size and 2.4 frame sizes.
inline Bytes Syncsafe(uint32_t v)
{
    return Bytes{char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
}

// A tag of `version` (2, 3, 4) with its header's flags; `body` is what
// follows the header (an extended header, frames, padding), its size the
// tag's unless `declaredSize` says otherwise.
inline Bytes Id3Tag(int version, uint8_t flags, const Bytes& body, int64_t declaredSize = -1)
{
    uint32_t size = declaredSize < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(declaredSize);
    return Bytes("ID3") + char(version) + char(0) + char(flags) + Syncsafe(size) + body;
}

// Frames: 2.2 (3-character id, 24-bit size), 2.3 (32-bit size, two flag
// bytes) and 2.4 (syncsafe size). The size is the data's unless given.
inline Bytes Frame22(const std::string& id, const Bytes& data) { return id + Be24(uint32_t(data.size())) + data; }
inline Bytes Frame23(const std::string& id, const Bytes& data, uint8_t formatFlags = 0, int64_t size = -1)
{
    return id + Be32(size < 0 ? uint32_t(data.size()) : uint32_t(size)) + char(0) + char(formatFlags) + data;
}
inline Bytes Frame24(const std::string& id, const Bytes& data, uint8_t formatFlags = 0, int64_t size = -1)
{
    return id + Syncsafe(size < 0 ? uint32_t(data.size()) : uint32_t(size)) + char(0) + char(formatFlags) + data;
}

// A text frame's data: its encoding byte, then the text as given.
inline Bytes Latin1(const Bytes& text) { return Bytes(1, '\0') + text; }
inline Bytes Utf16(const Bytes& unitsWithBom) { return Bytes(1, '\1') + unitsWithBom; }
inline Bytes Utf16BE(const Bytes& units) { return Bytes(1, '\2') + units; }
inline Bytes Utf8(const Bytes& text) { return Bytes(1, '\3') + text; }
// ASCII `text` as UTF-16 units, little- or big-endian, no terminator.
inline Bytes Units16(const std::string& text, bool bigEndian)
{
    Bytes out;
    for (char c : text) out += bigEndian ? Bytes{'\0', c} : Bytes{c, '\0'};
    return out;
}

// The stored form of `bytes` unsynchronised: a 0x00 after every 0xFF.
inline Bytes Unsynchronise(const Bytes& bytes)
{
    Bytes out;
    for (char c : bytes) {
        out += c;
        if (static_cast<unsigned char>(c) == 0xFF) out += '\0';
    }
    return out;
}

} // namespace riffmeta::test

#endif
