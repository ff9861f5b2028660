/*
 * Runs one small WAVE form through a whole document and checks its open status, display name and
 * properties.
 */
#include <gtest/gtest.h>

#include "direct_entry_points.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

TEST(Smoke, WaveWithFormatAndInfo)
{
    Bytes file = Riff("WAVE", Chunk("fmt ", Fmt(2, 44100)) + Chunk("data", Fill(10)) +
                                  List("INFO", Chunk("INAM", Z("Song")) + Chunk("IART", Z("Me"))));
    DocumentResult result = RunDocument(DirectEntryPoints(), file);
    EXPECT_EQ(result.openStatus, 0);
    EXPECT_STREQ(result.fileInfo.displayName, "Windows Sound");
    // Lines follow file order: channels and rate from the format chunk, none for the data chunk,
    // then the INFO texts.
    EXPECT_EQ(result.properties(), (std::vector<std::string>{"224 = 2", "225 = 44100", "187 \"Song\"", "165 \"Me\""}));
}

} // namespace
} // namespace riffmeta::test
