// A small RIFF byte builder, so that each test case is a few readable lines:
//   Riff("WAVE", Chunk("fmt ", Fmt(2, 44100)) + List("INFO", Chunk("INAM", Z("Song"))))
#ifndef RIFFMETA_TESTS_RIFF_BUILDER_H
#define RIFFMETA_TESTS_RIFF_BUILDER_H

#include <cstdint>
#include <string>

namespace riffmeta::test {

using Bytes = std::string;

inline Bytes Le16(uint16_t v) { return Bytes{char(v & 0xFF), char(v >> 8)}; }
inline Bytes Le32(uint32_t v)
{
    return Bytes{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}
inline Bytes Le64(uint64_t v) { return Le32(static_cast<uint32_t>(v)) + Le32(static_cast<uint32_t>(v >> 32)); }
inline Bytes Be16(uint16_t v) { return Bytes{char(v >> 8), char(v & 0xFF)}; }
inline Bytes Be32(uint32_t v)
{
    return Bytes{char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}
// A text with its terminating zero byte.
inline Bytes Z(const std::string& text) { return text + Bytes(1, '\0'); }
// `n` bytes of `fill`.
inline Bytes Fill(size_t n, char fill = '\0') { return Bytes(n, fill); }

// A chunk: id, size, data, and the pad byte after odd data.
inline Bytes Chunk(const std::string& id, const Bytes& data)
{
    Bytes out = id + Le32(static_cast<uint32_t>(data.size())) + data;
    if (data.size() % 2 != 0) out += '\0';
    return out;
}
// A chunk whose size field says `declaredSize`, whatever the data; no pad.
inline Bytes ChunkSized(const std::string& id, uint32_t declaredSize, const Bytes& data = {})
{
    return id + Le32(declaredSize) + data;
}
inline Bytes List(const std::string& type, const Bytes& children) { return Chunk("LIST", type + children); }
inline Bytes Riff(const std::string& form, const Bytes& chunks) { return Chunk("RIFF", form + chunks); }
inline Bytes RiffSized(const std::string& form, uint32_t declaredSize, const Bytes& chunks)
{
    return ChunkSized("RIFF", declaredSize, form + chunks);
}

// RIFX: a chunk, list and form with big-endian sizes.
inline Bytes ChunkBe(const std::string& id, const Bytes& data)
{
    Bytes out = id + Be32(static_cast<uint32_t>(data.size())) + data;
    if (data.size() % 2 != 0) out += '\0';
    return out;
}
inline Bytes ListBe(const std::string& type, const Bytes& children) { return ChunkBe("LIST", type + children); }
inline Bytes Rifx(const std::string& form, const Bytes& chunks) { return ChunkBe("RIFX", form + chunks); }

// RF64 and BW64: a ds64 chunk's data (no table of other sizes), and a form
// of `id` whose stored size says "see ds64", with ds64 first when given.
inline Bytes Ds64(uint64_t formSize, uint64_t dataSize, uint64_t sampleCount)
{
    return Le64(formSize) + Le64(dataSize) + Le64(sampleCount) + Le32(0);
}
inline Bytes Rf64(const std::string& id, const Bytes& chunks) { return ChunkSized(id, 0xFFFFFFFF, "WAVE" + chunks); }

// A WAVE format chunk's data: PCM, `channels`, `sampleRate`, 16 bits.
inline Bytes Fmt(uint16_t channels, uint32_t sampleRate)
{
    return Le16(1) + Le16(channels) + Le32(sampleRate) + Le32(sampleRate * channels * 2) +
           Le16(static_cast<uint16_t>(channels * 2)) + Le16(16);
}
// An AVI main header's data (56 bytes) with the frame size at offset 32.
inline Bytes Avih(uint32_t width, uint32_t height) { return Fill(32) + Le32(width) + Le32(height) + Fill(16); }
// A stream header's data (56 bytes) of stream type `type`.
inline Bytes Strh(const std::string& type) { return type + Fill(52); }
// A video format's data (a 40-byte bitmap header).
inline Bytes StrfVideo(uint32_t width, int32_t height)
{
    return Le32(40) + Le32(width) + Le32(static_cast<uint32_t>(height)) + Fill(28);
}
// An audio format's data (a WAVE format).
inline Bytes StrfAudio(uint16_t channels, uint32_t sampleRate) { return Fmt(channels, sampleRate); }

// The same chunks with every field that the extended properties read.
// A main header: time per frame, frames, streams, frame size.
inline Bytes AvihFull(uint32_t microsecondsPerFrame, uint32_t totalFrames, uint32_t streams, uint32_t width,
                      uint32_t height)
{
    return Le32(microsecondsPerFrame) + Fill(12) + Le32(totalFrames) + Fill(4) + Le32(streams) + Fill(4) +
           Le32(width) + Le32(height) + Fill(16);
}
// A stream header: type and handler codes (4 characters each, as stored),
// scale, rate, start, length and sample size; 56 bytes.
inline Bytes StrhFull(const std::string& type, const std::string& handler, uint32_t scale, uint32_t rate,
                      uint32_t start, uint32_t length, uint32_t sampleSize)
{
    return type + handler + Fill(12) + Le32(scale) + Le32(rate) + Le32(start) + Le32(length) + Fill(8) +
           Le32(sampleSize) + Fill(8);
}
// A bitmap header with its bit count and compression code (as stored).
inline Bytes StrfVideoFull(uint32_t width, int32_t height, uint16_t bitCount, const std::string& compression)
{
    return Le32(40) + Le32(width) + Le32(static_cast<uint32_t>(height)) + Le16(1) + Le16(bitCount) + compression +
           Fill(20);
}
// A WAVE format: tag, channels, rate, byte rate, block align, bits; 16 bytes.
inline Bytes StrfAudioFull(uint16_t tag, uint16_t channels, uint32_t sampleRate, uint32_t byteRate,
                           uint16_t blockAlign, uint16_t bits)
{
    return Le16(tag) + Le16(channels) + Le32(sampleRate) + Le32(byteRate) + Le16(blockAlign) + Le16(bits);
}

// A Broadcast Wave chunk's fields. Each text is padded with zero bytes to
// its field's size (one as long as its field has no zero byte; a longer one
// is cut to it); the coding history follows the 602 bytes of fixed fields.
struct BextFields {
    std::string description;
    std::string originator;
    std::string originatorReference;
    std::string originationDate;
    std::string originationTime;
    uint64_t timeReference = 0;
    uint16_t version = 0;
    Bytes umid = Fill(64);
    uint16_t loudness[5] = {}; // each the 16 bits as stored
    Bytes reserved = Fill(180);
    std::string codingHistory;
};
inline Bytes BextData(const BextFields& f)
{
    auto field = [](const std::string& text, size_t size) { return (text + Fill(size)).substr(0, size); };
    Bytes out = field(f.description, 256) + field(f.originator, 32) + field(f.originatorReference, 32) +
                field(f.originationDate, 10) + field(f.originationTime, 8) +
                Le32(static_cast<uint32_t>(f.timeReference)) + Le32(static_cast<uint32_t>(f.timeReference >> 32)) +
                Le16(f.version) + field(f.umid, 64);
    for (uint16_t value : f.loudness) out += Le16(value);
    return out + field(f.reserved, 180) + f.codingHistory;
}

} // namespace riffmeta::test

#endif
