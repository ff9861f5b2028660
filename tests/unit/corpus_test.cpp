// Real files written by common tools, read in place: for each, the
// properties that its bytes hold. Several are cut short, written to a pipe
// or kept by other libraries as crash cases.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "direct_entry_points.h"

namespace riffmeta::test {
namespace {

using Lines = std::vector<std::string>;

struct CorpusFile {
    const char* name;
    int16_t fileId;
    Lines expected;
};

void PrintTo(const CorpusFile& c, std::ostream* os) { *os << c.name; }

const CorpusFile kCorpus[] = {
    // Form size 2767798 for a file of 1262 bytes: cut short after the header
    // list, the INFO list and part of the rest. Audio at 11024 samples/s.
    {"exiftool-RIFF.avi",
     FileIdAvi,
     {"203 = 320", "204 = 240", "203 = 320", "204 = 240", "224 = 1", "225 = 11024", R"(198 "CanonMVI01")"}},
    // INFO texts in UTF-8: each byte goes out as its own code.
    {"ffmpeg-info-utf8.wav",
     FileIdWave,
     {"224 = 2", "225 = 44100", R"(165 "Zo\x{C3}\x{AB}")", R"(168 "\x{C3}\x{BC}n\x{C3}\x{AF}code comment")",
      R"(170 "CC-BY")", R"(171 "2021")", R"(178 "Ambient")", R"(187 "Caf\x{C3}\x{A9} Tag")", R"(198 "Lavf59.27.100")"}},
    {"ffmpeg-named-streams.avi",
     FileIdAvi,
     {"203 = 160", "204 = 120", "203 = 160", "204 = 120", R"(172 "Video track")", "224 = 1", "225 = 22050",
      R"(172 "Audio track")", R"(165 "Cam")", R"(187 "Clip")", R"(198 "Lavf59.27.100")"}},
    // Written to a pipe: form size and data size 0xFFFFFFFF. The data chunk's
    // end wraps and ends the walk after the INFO list.
    {"ffmpeg-piped.wav", FileIdWave, {"224 = 1", "225 = 8000", R"(187 "Piped take")", R"(198 "Lavf59.27.100")"}},
    {"taglib-alaw.wav", FileIdWave, {"224 = 2", "225 = 8000"}},
    // Two INFO lists, and ID3 chunks that are stepped over.
    {"taglib-duplicate_tags.wav",
     FileIdWave,
     {"224 = 2", "225 = 1000", R"(165 "Artist1")", R"(187 "Title1")", R"(193 "Album1")", R"(165 "Artist2")",
      R"(187 "Title2")", R"(193 "Album2")"}},
    {"taglib-empty.wav", FileIdWave, {"224 = 2", "225 = 1000"}},
    {"taglib-float64.wav", FileIdWave, {"224 = 2", "225 = 44100"}},
    // 40 bytes with a form size of 1080 and a second chunk of size 62207:
    // nothing to report.
    {"taglib-invalid-chunk.wav", FileIdWave, {}},
    {"taglib-pcm_with_fact_chunk.wav", FileIdWave, {"224 = 2", "225 = 1000"}},
    // RF64: form size 0xFFFFFFFF (the real sizes are in "ds64"), data size
    // 0xFFFFFFFF.
    {"taglib-rf64.wav", FileIdWave, {"224 = 2", "225 = 48000"}},
    // Extensible format; an odd-sized "afsp" chunk before the INFO list.
    {"taglib-uint8we.wav",
     FileIdWave,
     {"224 = 2", "225 = 8000", R"(171 "2003-01-30 03:28:45 UTC")", R"(198 "CopyAudio")", R"(168 "kabal@CAPELLA")"}},
};

std::string ReadCorpusFile(const std::string& name)
{
    std::ifstream in(std::string(RIFFMETA_CORPUS_DIR) + "/" + name, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

class Corpus : public testing::TestWithParam<CorpusFile> {};

TEST_P(Corpus, YieldsWhatTheFileHolds)
{
    const CorpusFile& c = GetParam();
    std::string bytes = ReadCorpusFile(c.name);
    ASSERT_FALSE(bytes.empty()) << "cannot read " << RIFFMETA_CORPUS_DIR << "/" << c.name;
    DocumentResult result = RunDocument(DirectEntryPoints(), bytes, c.fileId);
    EXPECT_EQ(result.openStatus, 0);
    EXPECT_EQ(result.properties(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, testing::ValuesIn(kCorpus), [](const testing::TestParamInfo<CorpusFile>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// Every file of the corpus folder has its row above.
TEST(Corpus, EveryFileHasARow)
{
    std::set<std::string> rows;
    for (const CorpusFile& c : kCorpus) rows.insert(c.name);
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(RIFFMETA_CORPUS_DIR))
        if (entry.is_regular_file()) files.insert(entry.path().filename().string());
    EXPECT_EQ(files, rows);
}

} // namespace
} // namespace riffmeta::test
