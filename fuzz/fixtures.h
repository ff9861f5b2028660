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
#include <vector>

#include "foreign_layouts.h"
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
        {"empty", VW_FILE_ID_WAVE, ""},
    };
    for (ForeignLayout& layout : ForeignLayouts())
        fixtures.push_back({layout.name, layout.fileId, std::move(layout.bytes)});
    return fixtures;
}

} // namespace riffmeta::fuzz

#endif
