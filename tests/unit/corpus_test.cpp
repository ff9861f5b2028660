// Real files written by ffmpeg and sox (tests/corpus/make_real.sh, run as a
// test fixture into the build folder), read in place: for each, the
// properties its command was given. Then the layouts of other libraries'
// crash files, rebuilt with the RIFF builder.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "direct_entry_points.h"
#include "foreign_layouts.h"

namespace riffmeta::test {
namespace {

using Lines = std::vector<std::string>;

struct CorpusFile {
    const char* name;
    int16_t fileId;
    Lines expected;
};

void PrintTo(const CorpusFile& c, std::ostream* os) { *os << c.name; }

// The three streams of both AVIs: video, mono and stereo audio; the last
// name is UTF-8 of an odd length.
const Lines kNamedStreams = {"203 = 160",
                             "204 = 120",
                             "203 = 160",
                             "204 = 120",
                             R"(172 "Video track")",
                             "224 = 1",
                             "225 = 22050",
                             R"(172 "Audio track")",
                             "224 = 2",
                             "225 = 11025",
                             R"(172 "Kommentar \x{E2}\x{80}\x{93} \x{C3}\x{9C}bersicht")",
                             R"(165 "Cam")",
                             R"(187 "Clip")"};

const CorpusFile kCorpus[] = {
    // Cut short 200 bytes into the movi list: everything before it is there.
    {"ffmpeg-cut-short.avi", VW_FILE_ID_AVI, kNamedStreams},
    // Cut short in the data, after the INFO list.
    {"ffmpeg-cut-short.wav", VW_FILE_ID_WAVE, {"224 = 2", "225 = 32000", R"(187 "Cut short")"}},
    {"ffmpeg-extensible-8ch.wav", VW_FILE_ID_WAVE, {"224 = 8", "225 = 48000"}},
    // Windows-1252 texts: each byte goes out as its own code.
    {"ffmpeg-info-cp1252.wav",
     VW_FILE_ID_WAVE,
     {"224 = 1", "225 = 22050", R"(170 "\x{A9} 1998 Nobody")", R"(216 "Bj\x{F6}rn")", R"(187 "Caf\x{E9} cr\x{E8}me")"}},
    // UTF-8 texts: each byte goes out as its own code too.
    {"ffmpeg-info-utf8.wav",
     VW_FILE_ID_WAVE,
     {"224 = 2", "225 = 44100", R"(165 "Zo\x{C3}\x{AB}")", R"(168 "\x{C3}\x{BC}n\x{C3}\x{AF}code comment")",
      R"(170 "CC-BY")", R"(171 "2021")", R"(178 "Ambient")", R"(187 "Caf\x{C3}\x{A9} Tag")",
      R"(198 "riffmeta make_real.sh")"}},
    {"ffmpeg-named-streams.avi", VW_FILE_ID_AVI, kNamedStreams},
    // Written to a pipe: form size and data size 0xFFFFFFFF. The data
    // chunk's end wraps and ends the walk after the INFO list.
    {"ffmpeg-piped.wav", VW_FILE_ID_WAVE, {"224 = 1", "225 = 8000", R"(187 "Piped take")"}},
    // RF64: form size 0xFFFFFFFF (the real sizes are in "ds64"), data size
    // 0xFFFFFFFF. The host does not hand it over; the module, given it,
    // still finds the format.
    {"ffmpeg-rf64.wav", VW_FILE_ID_WAVE, {"224 = 2", "225 = 48000"}},
    {"ffmpeg-video-cp1252.avi",
     VW_FILE_ID_AVI,
     {"203 = 64", "204 = 48", "203 = 64", "204 = 48", R"(165 "J\x{FC}rgen")", R"(187 "Stra\x{DF}e")"}},
    // One to eight channels; from three on, an extensible format.
    {"sox-1ch.wav", VW_FILE_ID_WAVE, {"224 = 1", "225 = 8000"}},
    {"sox-2ch.wav", VW_FILE_ID_WAVE, {"224 = 2", "225 = 11025"}},
    {"sox-3ch.wav", VW_FILE_ID_WAVE, {"224 = 3", "225 = 16000"}},
    {"sox-4ch.wav", VW_FILE_ID_WAVE, {"224 = 4", "225 = 22050"}},
    {"sox-5ch.wav", VW_FILE_ID_WAVE, {"224 = 5", "225 = 32000"}},
    {"sox-6ch.wav", VW_FILE_ID_WAVE, {"224 = 6", "225 = 44100"}},
    {"sox-7ch.wav", VW_FILE_ID_WAVE, {"224 = 7", "225 = 48000"}},
    {"sox-8ch.wav", VW_FILE_ID_WAVE, {"224 = 8", "225 = 96000"}},
    // 18-byte formats with a fact chunk.
    {"sox-alaw.wav", VW_FILE_ID_WAVE, {"224 = 2", "225 = 8000"}},
    {"sox-float64.wav", VW_FILE_ID_WAVE, {"224 = 2", "225 = 44100"}},
    // Written to a pipe: sizes near 2 GiB, far beyond the file.
    {"sox-piped.wav", VW_FILE_ID_WAVE, {"224 = 1", "225 = 16000"}},
};

std::string ReadCorpusFile(const std::string& name)
{
    std::ifstream in(std::string(RIFFMETA_CORPUS_DIR) + "/" + name, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

std::string TestName(const char* name)
{
    std::string out;
    for (const char* p = name; *p != '\0'; ++p) out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return out;
}

class Corpus : public testing::TestWithParam<CorpusFile> {};

TEST_P(Corpus, YieldsWhatTheWriterWasGiven)
{
    const CorpusFile& c = GetParam();
    std::string bytes = ReadCorpusFile(c.name);
    ASSERT_FALSE(bytes.empty()) << "cannot read " << RIFFMETA_CORPUS_DIR << "/" << c.name;
    DocumentResult result = RunDocument(DirectEntryPoints(), bytes, c.fileId);
    EXPECT_EQ(result.openStatus, 0);
    EXPECT_EQ(result.properties(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, testing::ValuesIn(kCorpus),
                         [](const testing::TestParamInfo<CorpusFile>& info) { return TestName(info.param.name); });

// Every file the generator writes has its row above, and every row its file.
TEST(Corpus, EveryFileHasARow)
{
    std::set<std::string> rows;
    for (const CorpusFile& c : kCorpus) rows.insert(c.name);
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(RIFFMETA_CORPUS_DIR))
        if (entry.is_regular_file()) files.insert(entry.path().filename().string());
    EXPECT_EQ(files, rows);
}

class Layout : public testing::TestWithParam<ForeignLayout> {};

TEST_P(Layout, YieldsWhatItHolds)
{
    const ForeignLayout& layout = GetParam();
    DocumentResult result = RunDocument(DirectEntryPoints(), layout.bytes, layout.fileId);
    EXPECT_EQ(result.openStatus, 0);
    EXPECT_EQ(result.properties(), layout.expected);
}

INSTANTIATE_TEST_SUITE_P(Foreign, Layout, testing::ValuesIn(ForeignLayouts()),
                         [](const testing::TestParamInfo<ForeignLayout>& info) { return TestName(info.param.name); });

} // namespace
} // namespace riffmeta::test
