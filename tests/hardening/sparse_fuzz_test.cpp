// The fuzz target's sparse form: a small input becomes a file over 4 GiB
// (a head at 0, a tail near 2^32, zeros between), read under every check of
// the checked document, in every setup that the setup byte can choose.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"
#include "riff/fourcc.h"
#include <riffmeta/nuvex.h>

namespace riffmeta::test {
namespace {

using fuzz::CheckedRun;
using fuzz::RunSetup;
using Lines = std::vector<std::string>;

std::string Line(uint32_t number, uint32_t value) { return std::to_string(number) + " = " + std::to_string(value); }

RunSetup SparseSetup(uint8_t selector, const std::string& description)
{
    RunSetup setup = fuzz::DecodeSetup(selector);
    fuzz::DecodeSparse(reinterpret_cast<const uint8_t*>(description.data()), description.size(), setup);
    return setup;
}

TEST(SparseFuzzInput, DescribesAFileAcross4GiB)
{
    std::string description = fuzz::EncodeSparse(true, "head", 2, "tail");
    RunSetup setup = SparseSetup(3, description);
    EXPECT_TRUE(setup.extendedProperties);
    EXPECT_EQ(setup.fileId, VW_FILE_ID_WAVE);
    EXPECT_EQ(setup.sparseSize, (int64_t{1} << 32) + 2);
    ASSERT_EQ(setup.sparsePieces.size(), 2u);
    EXPECT_EQ(setup.sparsePieces[0].at, 0);
    EXPECT_EQ(setup.sparsePieces[0].bytes, "head");
    EXPECT_EQ(setup.sparsePieces[1].at, (int64_t{1} << 32) - 2);
    EXPECT_EQ(setup.sparsePieces[1].bytes, "tail");
    // Cut short: what is missing is zeros and an empty head and tail.
    RunSetup cut = SparseSetup(3, description.substr(0, 2));
    EXPECT_EQ(cut.sparseSize, int64_t{1} << 32);
    EXPECT_EQ(cut.sparsePieces[0].bytes, "");
    EXPECT_EQ(cut.sparsePieces[1].bytes, "");
    // Other file types keep the plain form.
    EXPECT_LT(fuzz::DecodeSetup(0).sparseSize, 0);
    EXPECT_LT(fuzz::DecodeSetup(2).sparseSize, 0);
}

// The seeds of the sparse form, in all 64 setups that keep bits 0-1 at 3
// (the buffer size, 32-bit positioning, two opens, the section run again,
// a host object that moves): every check holds, and the properties are those
// of the file.
TEST(SparseFuzzInput, SeedsHoldEveryCheckInEverySetup)
{
    const Lines format = {"224 = 2", "225 = 44100", "break"};
    const std::string cut = std::to_string(SO_PROPERTY_TEXT_CUT) + " = ";
    const std::map<std::string, Lines> expected = {
        {"sparse-header-across-4g", format},
        {"sparse-zero-chunks-to-4g", format},
        {"sparse-list-type-across-4g", format},
        {"sparse-format-past-4g", format},
        {"sparse-avih-past-4g", format},
        {"sparse-video-format-past-4g", format},
        {"sparse-avi-headers-below-4g",
         {R"(65546 "RIFF")",
          "224 = 2",
          "225 = 44100",
          "65537 = 1",
          "65538 = 176400",
          "65539 = 4",
          "65540 = 16",
          "65544 = 4294966740",
          "203 = 320",
          "204 = 240",
          Line(SO_PROPERTY_AVI_MICROSECONDS_PER_FRAME, 40000),
          Line(SO_PROPERTY_AVI_TOTAL_FRAMES, 250),
          Line(SO_PROPERTY_AVI_STREAM_COUNT, 1),
          Line(SO_PROPERTY_AVI_STREAM_TYPE, FourCc("vids")),
          Line(SO_PROPERTY_AVI_STREAM_HANDLER, FourCc("MJPG")),
          Line(SO_PROPERTY_AVI_STREAM_SCALE, 1),
          Line(SO_PROPERTY_AVI_STREAM_RATE, 25),
          Line(SO_PROPERTY_AVI_STREAM_START, 0),
          Line(SO_PROPERTY_AVI_STREAM_LENGTH, 250),
          Line(SO_PROPERTY_AVI_STREAM_SAMPLE_SIZE, 0),
          "203 = 320",
          "204 = 240",
          Line(SO_PROPERTY_AVI_VIDEO_BIT_COUNT, 24),
          Line(SO_PROPERTY_AVI_VIDEO_COMPRESSION, FourCc("MJPG")),
          Line(SO_PROPERTY_AVI_ODML_TOTAL_FRAMES, 100000),
          std::to_string(SO_PROPERTY_AVI_DATE_TIME) + R"( "SAT JAN")",
          cut + "56", // the list's pad byte counts as read
          "break"}},
        // 64-bit positions cut the data size to the file's 2^32 + 4 bytes
        // (less the 80 before the data); 32-bit ones cannot tell the
        // length: no data size.
        {"sparse-rf64-data-past-4g",
         {R"(65546 "RF64")", "65547 = 5368709120", "65548 = 0", "224 = 2", "225 = 44100", "65537 = 1", "65538 = 176400",
          "65539 = 4", "65540 = 16", "65544 = 4294967220", "break"}},
        {"sparse-texts-below-4g-cut",
         // With the option the form's id, the format's further fields and the data chunk's
         // size (declared, as the file reaches past it) come too.
         {R"(65546 "RIFF")", "224 = 2", "225 = 44100", "65537 = 1", "65538 = 176400", "65539 = 4", "65540 = 16",
          "65544 = 4294966996",
          R"(187 "Last")", R"(165 "Cut")", cut + "124", R"(168 "file ends")", cut + "90", "break"}},
        {"sparse-bext-ixml-below-4g",
         {R"(65546 "RIFF")",
          "224 = 2",
          "225 = 44100",
          "65537 = 1",
          "65538 = 176400",
          "65539 = 4",
          "65540 = 16",
          "65544 = 4294966228",
          R"(65792 "Last take")",
          "65797 = 4294967295",
          "65798 = 2",
          "65799 \"" + std::string(128, '0') + "\"",
          "65800 = 0",
          "65801 = 0",
          "65802 = 0",
          "65803 = 0",
          "65804 = 0",
          R"(65805 "A=PCM")",
          R"(65856 "<BWFXML/>")",
          R"(187 "Past")",
          "break"}},
    };
    for (const auto& [name, description] : fuzz::SparseFixtures()) {
        for (int upper = 0; upper < 64; ++upper) {
            uint8_t selector = static_cast<uint8_t>(upper << 2 | 3);
            SCOPED_TRACE(name + ", setup " + std::to_string(selector));
            RunSetup setup = SparseSetup(selector, description);
            CheckedRun run = fuzz::RunChecked({}, setup);
            EXPECT_EQ(run.violation, "");
            ASSERT_FALSE(run.properties.empty());
            Lines properties = run.properties[0];
            // A seed without option 113 in a setup that sets it (bits 2-3
            // at 3): the same base properties, and the extended ones after
            // the form's id.
            if (setup.extendedProperties && description[0] == 0) {
                EXPECT_EQ(properties.at(0), R"(65546 "RIFF")");
                std::erase_if(properties, [](const std::string& line) {
                    return std::strtoul(line.c_str(), nullptr, 10) >= SO_PROPERTY_EXTENDED_FIRST;
                });
            }
            Lines want = expected.at(name);
            if (!setup.has64) std::erase(want, std::to_string(SO_PROPERTY_DATA_SIZE) + " = 4294967220");
            EXPECT_EQ(properties, want);
        }
    }
    UTSetGlobalOption(NUVEX_OPTION_EXTENDED_PROPERTIES, nullptr, 0);
    UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, nullptr, 0);
}

// The ID3 seeds (whole files, option 113) in all 64 setups: every check
// holds, and 1 KB buffers, 32-bit positions, a second open or a host that
// moves change nothing in what comes out.
TEST(SparseFuzzInput, Id3SeedsGiveTheSameTextsInEverySetup)
{
    const std::string title = std::to_string(SO_PROPERTY_ID3_TITLE) + " ";
    const std::map<std::string, Lines> expected = {
        {"id3-every-version",
         {R"(65546 "RIFF")",
          "224 = 2",
          "225 = 44100",
          "65537 = 1",
          "65538 = 176400",
          "65539 = 4",
          "65540 = 16",
          "65544 = 64",
          "charset 14B00000",
          title + R"("Caf\x{E9} \x{D834}\x{DD1E}")",
          "charset 80101",
          "charset 14B00000",
          "66049 \"A\"",
          "66049 \"B\"",
          "charset 80101",
          "charset 14B00000",
          "66053 \"13\"",
          "66053 \"Rock\"",
          "charset 80101",
          "charset 14B00000",
          "66054 \"Said\"",
          "charset 80101",
          "charset 14B00000",
          R"(66050 "\x{FF}\x{E9}")",
          "charset 80101",
          "charset 14B00000",
          title + R"("\x{FF}\x{FF}")",
          "charset 80101",
          "charset 14B00000",
          "66051 \"3/9\"",
          "charset 80101",
          "charset 14B00000",
          title + "\"Old\"",
          "charset 80101",
          "charset 14B00000",
          "66054 \"Note\"",
          "charset 80101",
          R"(187 "Song")",
          "break"}},
        {"id3-lying-sizes",
         {R"(65546 "RIFF")", "charset 14B00000", "66049 \"Band\"", "charset 80101", "charset 14B00000",
          title + R"("Caf\x{E9} \x{D834}\x{DD1E}")", "charset 80101", R"(187 "Song")", "break"}},
        {"id3-file-ends-in-a-frame",
         {R"(65546 "RIFF")", R"(187 "Song")", "charset 14B00000", title + "\"cut\"", "65536 = 12", "charset 80101", "break"}},
    };
    for (const auto& [name, description] : fuzz::Id3Fixtures()) {
        for (int upper = 0; upper < 64; ++upper) {
            uint8_t selector = static_cast<uint8_t>(upper << 2 | 3);
            SCOPED_TRACE(name + ", setup " + std::to_string(selector));
            CheckedRun run = fuzz::RunChecked({}, SparseSetup(selector, description));
            EXPECT_EQ(run.violation, "");
            ASSERT_FALSE(run.properties.empty());
            EXPECT_EQ(run.properties[0], expected.at(name));
        }
    }
    UTSetGlobalOption(NUVEX_OPTION_EXTENDED_PROPERTIES, nullptr, 0);
    UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, nullptr, 0);
}

} // namespace
} // namespace riffmeta::test
