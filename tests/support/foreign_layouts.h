// Layouts of files that other libraries' test suites keep because they broke
// RIFF readers (TagLib, ExifTool), rebuilt with the RIFF builder: each with
// what it exercises and the properties the module gives for it. They join
// the builder fixtures of the fuzzer and the hardening tests.
#ifndef RIFFMETA_TESTS_FOREIGN_LAYOUTS_H
#define RIFFMETA_TESTS_FOREIGN_LAYOUTS_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "riff_builder.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::test {

struct ForeignLayout {
    const char* name;
    int16_t fileId;
    Bytes bytes;
    std::vector<std::string> expected; // as DocumentResult::properties() writes them
};

// How GoogleTest names a layout in its output.
inline void PrintTo(const ForeignLayout& layout, std::ostream* os) { *os << layout.name; }

// A WAVE_FORMAT_EXTENSIBLE format (40 bytes): 8-bit PCM, as a subformat GUID.
inline Bytes FmtExtensible(uint16_t channels, uint32_t sampleRate, uint16_t bits)
{
    const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
    return Le16(0xFFFE) + Le16(channels) + Le32(sampleRate) + Le32(sampleRate * block) + Le16(block) + Le16(bits) +
           Le16(22) + Le16(bits) + Le32(3) + Le32(1) + Bytes("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
}

inline std::vector<ForeignLayout> ForeignLayouts()
{
    const Bytes id3 = Bytes("ID3\x04\0\0\0\0\x08\x34", 10) + Fill(1076);
    const Bytes pcm = Chunk("fmt ", Fmt(2, 1000)) + Chunk("data", Fill(14700));
    return {
        // 40 bytes: a form size of 1080, then a chunk whose id is not text
        // and whose size (62207) runs far past the end. Nothing to report.
        {"taglib-invalid-chunk",
         VW_FILE_ID_WAVE,
         RiffSized("WAVE", 1080,
                   Chunk("id3 ", "\xFF\xFF") + ChunkSized("\x86\x61t`", 62207, Bytes("ID3\0\0RIF@\0", 10))),
         {}},
        // Two INFO lists, both reported, after the data and two ID3 chunks
        // that are stepped over; odd-sized texts with their pad bytes.
        {"taglib-duplicate-tags",
         VW_FILE_ID_WAVE,
         Riff("WAVE",
              pcm + Chunk("ID3 ", id3) + Chunk("id3 ", id3) +
                  List("INFO", Chunk("IART", Z("Artist1")) + Chunk("INAM", Z("Title1")) + Chunk("IPRD", Z("Album1"))) +
                  List("INFO", Chunk("IART", Z("Artist2")) + Chunk("INAM", Z("Title2")) + Chunk("IPRD", Z("Album2")))),
         {"224 = 2", "225 = 1000", R"(165 "Artist1")", R"(187 "Title1")", R"(193 "Album1")", R"(165 "Artist2")",
          R"(187 "Title2")", R"(193 "Album2")"}},
        // A fact chunk after the data, where PCM needs none.
        {"taglib-pcm-fact-after-data",
         VW_FILE_ID_WAVE,
         Riff("WAVE", pcm + Chunk("fact", "FILT")),
         {"224 = 2", "225 = 1000"}},
        // An extensible format of unsigned 8-bit samples, and an odd-sized
        // chunk (93 bytes and its pad) just before the INFO list.
        {"taglib-uint8-extensible",
         VW_FILE_ID_WAVE,
         Riff("WAVE", Chunk("fmt ", FmtExtensible(2, 8000, 8)) + Chunk("data", Fill(46986, '\x80')) +
                          Chunk("afsp", "AFspdate: 2003-01-30 03:28:45 UTC" + Fill(60)) +
                          List("INFO", Chunk("ICRD", Z("2003-01-30 03:28:45 UTC")) + Chunk("ISFT", Z("CopyAudio")) +
                                           Chunk("ICMT", Z("kabal@CAPELLA")))),
         {"224 = 2", "225 = 8000", R"(171 "2003-01-30 03:28:45 UTC")", R"(198 "CopyAudio")", R"(168 "kabal@CAPELLA")"}},
        // A camera's AVI cut short: the form size says 2767798 bytes. In the
        // header list, a date chunk after the stream lists; a text padded
        // with two zeros; an empty movi list, then XMP and a vendor list.
        {"exiftool-camera-cut-short",
         VW_FILE_ID_AVI,
         RiffSized("AVI ", 2767798,
                   List("hdrl", Chunk("avih", Avih(320, 240)) +
                                    List("strl", Chunk("strh", Strh("vids")) + Chunk("strf", StrfVideo(320, 240))) +
                                    List("strl", Chunk("strh", Strh("auds")) + Chunk("strf", StrfAudio(1, 11024))) +
                                    Chunk("IDIT", Z("Mon Mar 10 15:04:43 2003\n"))) +
                       List("INFO", Chunk("ISFT", Bytes("CanonMVI01\0\0", 12))) + List("movi", "") +
                       Chunk("_PMX", "<?xpacket begin=\"\xEF\xBB\xBF\" id" + Fill(680)) +
                       List("Tdat", Chunk("tc_O", Fill(18)) + Chunk("rn_A", Z("An Alternate Scene Name") + Fill(16)))),
         {"203 = 320", "204 = 240", "203 = 320", "204 = 240", "224 = 1", "225 = 11024", R"(198 "CanonMVI01")"}},
    };
}

// The layout called `name`, or null.
inline const ForeignLayout* FindForeignLayout(const std::string& name)
{
    static const std::vector<ForeignLayout> layouts = ForeignLayouts();
    for (const ForeignLayout& layout : layouts)
        if (name == layout.name) return &layout;
    return nullptr;
}

// Its bytes; empty for a name that is not there.
inline Bytes ForeignLayoutBytes(const std::string& name)
{
    const ForeignLayout* layout = FindForeignLayout(name);
    return layout != nullptr ? layout->bytes : Bytes();
}

} // namespace riffmeta::test

#endif
