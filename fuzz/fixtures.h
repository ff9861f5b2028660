// Builder fixtures: small RIFF files that reach every handler and the
// malformed shapes that RIFF readers keep tripping over (sizes near
// 0xFFFFFFFF, zero sizes, lists larger than their parent, text running off
// the end of the file, odd sizes and pad bytes), with the layouts that broke
// other libraries' readers. They seed the fuzzer and feed the
// fault-injection tests.
#ifndef RIFFMETA_FUZZ_FIXTURES_H
#define RIFFMETA_FUZZ_FIXTURES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foreign_layouts.h"
#include "id3_builder.h"
#include "riff_builder.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::fuzz {

struct Fixture {
    std::string name;
    int16_t fileId;
    std::string bytes;
};

inline std::vector<Fixture> BuilderFixtures()
{
    using namespace riffmeta::test;
    const Bytes info = List("INFO", Chunk("INAM", Z("Song")) + Chunk("IART", Z("Band")) + Chunk("ICMT", Z("odd")));
    const Bytes exif = List("exif", Chunk("ever", "0220") + Chunk("ecor", Z("Maker")) + Chunk("emdl", Z("Model")) +
                                        Chunk("eucm", Bytes("UNICODE\0", 8) + Bytes("H\0i\0\0\0", 6)) +
                                        Chunk("eucm", Bytes("JIS\0\0\0\0\0", 8) + "abc") + Chunk("etim", Z("2024")));
    const Bytes video =
        List("strl", Chunk("strh", Strh("vids")) + Chunk("strf", StrfVideo(320, -240)) + Chunk("strn", Z("Video")));
    const Bytes audio =
        List("strl", Chunk("strh", Strh("auds")) + Chunk("strf", StrfAudio(2, 44100)) + Chunk("strn", Z("Audio")));
    const Bytes hdrl = List("hdrl", Chunk("avih", Avih(320, 240)) + video + audio);
    BextFields bext;
    bext.description = "Take 3";
    bext.originator = "Recorder";
    bext.originationDate = "2026-12-25";
    bext.originationTime = "18:45:00";
    bext.timeReference = 0x123456789;
    bext.version = 2;
    bext.umid = Bytes(32, '\x06') + Fill(32);
    bext.loudness[0] = 0xF704;
    bext.codingHistory = "A=PCM,F=48000,W=24\r\n";
    std::vector<Fixture> fixtures = {
        {"wave-fmt-info", VW_FILE_ID_WAVE,
         Riff("WAVE", Chunk("fmt ", Fmt(2, 44100)) + Chunk("data", Fill(64, 'x')) + info)},
        {"wave-exif", VW_FILE_ID_WAVE, Riff("WAVE", Chunk("fmt ", Fmt(1, 8000)) + exif)},
        {"avi-streams", VW_FILE_ID_AVI, Riff("AVI ", hdrl + List("movi", Fill(32)) + info)},
        {"odd-sizes", VW_FILE_ID_WAVE,
         Riff("WAVE", Chunk("junk", "abc") + List("INFO", Chunk("INAM", "x") + Chunk("ISFT", "abcde")))},
        {"zero-sizes", VW_FILE_ID_WAVE,
         Riff("WAVE", ChunkSized("fmt ", 0) + List("INFO", ChunkSized("INAM", 0) + ChunkSized("IART", 0)))},
        {"size-near-4g", VW_FILE_ID_WAVE,
         Riff("WAVE", ChunkSized("junk", 0xFFFFFFF0u, Fill(8)) + Chunk("fmt ", Fmt(2, 1)))},
        {"size-wraps", VW_FILE_ID_WAVE, Riff("WAVE", ChunkSized("junk", 0xFFFFFFFFu, Fill(8)))},
        {"list-larger-than-parent", VW_FILE_ID_AVI,
         Riff("AVI ", ChunkSized("LIST", 20, "hdrl" + ChunkSized("LIST", 4000, "strl" + Chunk("strn", Z("far")))) +
                          Chunk("fmt ", Fmt(1, 22050)))},
        {"text-past-end", VW_FILE_ID_WAVE, Riff("WAVE", List("INFO", ChunkSized("INAM", 1000, "cut short")))},
        {"unicode-past-end", VW_FILE_ID_WAVE,
         Riff("WAVE", List("exif", ChunkSized("eucm", 1000, Bytes("UNICODE\0", 8) + Bytes("a\0b\0c", 5))))},
        {"form-size-beyond-file", VW_FILE_ID_WAVE, RiffSized("WAVE", 100000, Chunk("fmt ", Fmt(2, 48000)) + info)},
        {"header-cut-short", VW_FILE_ID_WAVE, Riff("WAVE", Chunk("fmt ", Fmt(2, 48000)) + "LIS")},
        // Every header field that extended properties read, the OpenDML
        // frame count and the recording date.
        {"avi-opendml-date", VW_FILE_ID_AVI,
         Riff("AVI ", List("hdrl", Chunk("avih", AvihFull(40000, 250, 2, 320, 240)) +
                                       List("strl", Chunk("strh", StrhFull("vids", "MJPG", 1, 25, 0, 250, 0)) +
                                                        Chunk("strf", StrfVideoFull(320, -240, 24, "MJPG"))) +
                                       List("strl", Chunk("strh", StrhFull("auds", Bytes(4, '\0'), 1152, 44100, 0, 431, 0)) +
                                                        Chunk("strf", StrfAudioFull(0x55, 2, 44100, 16000, 1, 0))) +
                                       List("odml", Chunk("dmlh", Le32(100000) + Fill(244))) +
                                       Chunk("IDIT", Z("SAT JAN 02 10:20:30 2010\n"))) +
                          List("movi", Fill(16)))},
        {"empty", VW_FILE_ID_WAVE, ""},
        {"wave-bext-ixml", VW_FILE_ID_WAVE,
         Riff("WAVE", Chunk("fmt ", Fmt(2, 48000)) + Chunk("bext", BextData(bext)) +
                          Chunk("iXML", "<BWFXML><SCENE>12</SCENE></BWFXML>") + Chunk("data", Fill(16)))},
        // With a 1 KB buffer its fields lie across the first refill.
        {"bext-across-refill", VW_FILE_ID_WAVE,
         Riff("WAVE", Chunk("fmt ", Fmt(2, 48000)) + Chunk("JUNK", Fill(700)) + Chunk("bext", BextData(bext)) +
                          Chunk("iXML", "<BWFXML><SCENE>12</SCENE></BWFXML>") + info)},
        {"bext-past-end", VW_FILE_ID_WAVE, Riff("WAVE", ChunkSized("bext", 700, BextData(bext).substr(0, 270)))},
        {"bext-short-then-info", VW_FILE_ID_WAVE, Riff("WAVE", Chunk("bext", BextData(bext).substr(0, 347)) + info)},
        // RF64, BW64 and RIFX (read so with option 113): a data chunk whose
        // size stands for ds64's, ds64 cut short, missing or absurd, and
        // big-endian sizes, one past the end of the file.
        {"rf64-ds64", VW_FILE_ID_WAVE,
         Rf64("RF64", Chunk("ds64", Ds64(120, 64, 16)) + Chunk("fmt ", Fmt(2, 44100)) +
                          ChunkSized("data", 0xFFFFFFFFu, Fill(64, 'x')) + info)},
        {"bw64-ds64-short", VW_FILE_ID_WAVE,
         Rf64("BW64", Chunk("ds64", Ds64(120, 64, 16).substr(0, 12)) + Chunk("fmt ", Fmt(2, 44100)) +
                          ChunkSized("data", 0xFFFFFFFFu, Fill(64, 'x')) + info)},
        {"rf64-no-ds64", VW_FILE_ID_WAVE,
         Rf64("RF64", Chunk("fmt ", Fmt(1, 8000)) + ChunkSized("data", 0xFFFFFFFFu, Fill(8)) + info)},
        {"rf64-ds64-absurd", VW_FILE_ID_WAVE,
         Rf64("RF64", Chunk("ds64", Ds64(~uint64_t{0}, 0xFFFFFFF0ull << 28, ~uint64_t{0} >> 1)) +
                          ChunkSized("data", 0xFFFFFFFFu, Fill(8)) + info)},
        {"rifx-wave", VW_FILE_ID_WAVE,
         Rifx("WAVE", ChunkBe("fmt ", Be16(1) + Be16(2) + Be32(44100) + Be32(176400) + Be16(4) + Be16(16)) +
                          ChunkBe("fact", Be32(16)) + ChunkBe("data", Fill(64, 'x')) +
                          ListBe("INFO", ChunkBe("INAM", Z("Song")) + ChunkBe("IART", Z("Band"))))},
        {"rifx-size-past-end", VW_FILE_ID_WAVE,
         Rifx("WAVE", ChunkBe("fmt ", Be16(1) + Be16(1)) + ListBe("INFO", "INAM" + Be32(1000) + "cut short"))},
    };
    for (ForeignLayout& layout : ForeignLayouts())
        fixtures.push_back({layout.name, layout.fileId, std::move(layout.bytes)});
    return fixtures;
}

// A sparse file as the fuzz input describes one after its setup byte (see
// DecodeSparse in harness.h): `head` at 0, `tail` at 2^32 - `distance`.
inline std::string EncodeSparse(bool extendedProperties, const std::string& head, uint32_t distance,
                                const std::string& tail)
{
    std::string out;
    out += static_cast<char>(extendedProperties ? 1 : 0);
    out += static_cast<char>(head.size() & 0xFF);
    out += static_cast<char>((head.size() >> 8) & 0xFF);
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((distance >> shift) & 0xFF);
    return out + head + tail;
}

// Files read with option 113, in that form as a whole file at 0: ID3 tags of
// every version and encoding, unsynchronised, with an extended header, a
// picture across 1 KB buffers; a frame size that lies, a tag larger than its
// chunk, a file that ends inside a UTF-16 frame.
inline std::vector<std::pair<std::string, std::string>> Id3Fixtures()
{
    using namespace riffmeta::test;
    const Bytes nul(1, '\0');
    const Bytes tag24 = Id3Tag(
        4, 0,
        Frame24("TIT2", Utf8("Caf\xC3\xA9 \xF0\x9D\x84\x9E")) + Frame24("APIC", Fill(3000, '\xFF')) +
            Frame24("TPE1",
                    Utf16("\xFF\xFE" + Units16("A", false) + Bytes(2, '\0') + "\xFE\xFF" + Units16("B", true))) +
            Frame24("TCON", Latin1("13" + nul + "Rock")) + Frame24("COMM", Bytes(1, '\3') + "eng" + Z("d") + "Said") +
            Frame24("TALB", Syncsafe(3) + Unsynchronise(Latin1("\xFF\xE9")), 0x03) + Fill(32));
    const Bytes tag23 = Id3Tag(3, 0xC0,
                               Unsynchronise(Be32(6) + Fill(6, '\xFF') + Frame23("TIT2", Latin1("\xFF\xFF")) +
                                             Frame23("TRCK", Utf16BE(Units16("3/9", true)))));
    const Bytes tag22 = Id3Tag(2, 0, Frame22("TT2", Latin1("Old")) + Frame22("COM", Bytes("\0eng\0", 5) + "Note"));
    const Bytes info = List("INFO", Chunk("INAM", Z("Song")));
    const Bytes lying = Id3Tag(3, 0,
                               Frame23("TPE1", Latin1("Band")) + Frame23("TIT2", Latin1("Title"), 0, 500) +
                                   Frame23("TALB", Latin1("Album")) + Fill(100));
    const Bytes cut = Id3Tag(4, 0, Frame24("TIT2", Utf16("\xFF\xFE" + Units16("cut short", false))));
    auto whole = [](const Bytes& file) {
        return EncodeSparse(true, file, static_cast<uint32_t>((uint64_t{1} << 32) - file.size()), {});
    };
    return {
        {"id3-every-version",
         whole(Riff("WAVE", Chunk("fmt ", Fmt(2, 44100)) + Chunk("data", Fill(64, 'x')) + Chunk("id3 ", tag24) +
                                Chunk("ID3 ", tag23) + Chunk("id3 ", tag22) + info))},
        {"id3-lying-sizes", whole(Riff("WAVE", Chunk("id3 ", lying) + Chunk("id3 ", tag24.substr(0, 60)) + info))},
        {"id3-file-ends-in-a-frame", whole(Riff("WAVE", info + Chunk("id3 ", cut)).substr(0, 75))},
    };
}

// Files over 4 GiB in that form: a form of the largest size, its format
// chunk and a data chunk reaching to just below 2^32, where the tail holds a
// chunk header across 4 GiB, a list type or short chunks whose fields lie
// past it, zero chunks up to it, or texts (cut by their list) just below it.
inline std::vector<std::pair<std::string, std::string>> SparseFixtures()
{
    using namespace riffmeta::test;
    auto head = [](uint32_t dataEnd) {
        return Bytes("RIFF") + Le32(0xFFFFFFFF) + "WAVE" + Chunk("fmt ", Fmt(2, 44100)) + "data" + Le32(dataEnd - 44);
    };
    auto at = [&](bool extended, uint32_t position, const Bytes& tail) {
        return EncodeSparse(extended, head(position), static_cast<uint32_t>((uint64_t{1} << 32) - position), tail);
    };
    const Bytes info = List("INFO", Chunk("INAM", Z("Past")));
    BextFields bext;
    bext.description = "Last take";
    bext.timeReference = 0xFFFFFFFF;
    bext.version = 2;
    bext.codingHistory = "A=PCM";
    return {
        {"sparse-bext-ixml-below-4g",
         at(true, 0xFFFFFC00, Chunk("bext", BextData(bext)) + Chunk("iXML", "<BWFXML/>") + info)},
        {"sparse-header-across-4g", at(false, 0xFFFFFFFC, info)},
        {"sparse-zero-chunks-to-4g", EncodeSparse(false, head(0xFFFFFFC4), 0, Fill(4))},
        {"sparse-list-type-across-4g",
         at(false, 0xFFFFFFF6, Bytes("LIST") + Le32(0) + "INFO" + Chunk("INAM", Z("Past")))},
        {"sparse-format-past-4g", at(false, 0xFFFFFFF6, Bytes("fmt ") + Le32(0) + Fmt(6, 8000))},
        {"sparse-avih-past-4g",
         at(false, 0xFFFFFFCC, Bytes("LIST") + Le32(12) + "hdrl" + "avih" + Le32(0) + Avih(320, 240))},
        {"sparse-video-format-past-4g", at(false, 0xFFFFFFD0,
                                           Bytes("LIST") + Le32(36) + "hdrl" + "LIST" + Le32(24) + "strl" +
                                               Chunk("strh", "vids") + "strf" + Le32(0) + StrfVideo(320, 240))},
        // The AVI header list's extended fields just below 4 GiB; the date
        // reaches past its list.
        {"sparse-avi-headers-below-4g",
         at(true, 0xFFFFFE00,
            List("hdrl", Chunk("avih", AvihFull(40000, 250, 1, 320, 240)) +
                             List("strl", Chunk("strh", StrhFull("vids", "MJPG", 1, 25, 0, 250, 0)) +
                                              Chunk("strf", StrfVideoFull(320, 240, 24, "MJPG"))) +
                             List("odml", Chunk("dmlh", Le32(100000))) + ChunkSized("IDIT", 0x40, "SAT JAN")))},
        // An RF64 data chunk of 5 GiB by its ds64, in a file that ends just
        // past 4 GiB: its size is cut to the file's 64-bit length.
        {"sparse-rf64-data-past-4g",
         EncodeSparse(true,
                      Rf64("RF64", Chunk("ds64", Ds64(uint64_t{5} << 30, uint64_t{5} << 30, 0)) +
                                       Chunk("fmt ", Fmt(2, 44100)) + "data" + Le32(0xFFFFFFFF)),
                      0, Fill(4))},
        {"sparse-texts-below-4g-cut", at(true, 0xFFFFFF00,
                                         List("INFO", Chunk("INAM", Z("Last")) + ChunkSized("IART", 0x80, "Cut")) +
                                             List("INFO", ChunkSized("ICMT", 100, "file ends")))},
    };
}

} // namespace riffmeta::fuzz

#endif
