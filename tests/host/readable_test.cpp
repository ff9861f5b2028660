// The readable output: what reaches a terminal.

#include <gtest/gtest.h>

#include "host_test_util.h"
#include "readable.h"

namespace riffmeta::host::test {
namespace {

TEST(Readable, PrintableEscapesWhatATerminalWouldObey)
{
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"Café 🎵", "Café 🎵"},
        {"a\x1B[2Jb", "a\\x1B[2Jb"},
        {"line\nnext\ttab", "line\\nnext\\ttab"},
        {"back\\slash", "back\\\\slash"},
        {"del\x7F", "del\\x7F"},
        {"c1 \xC2\x9B", "c1 \\u{9B}"},
        {"bad \xFF\xC3", "bad \\xFF\\xC3"},
        {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
    };
    for (const Case& c : cases) EXPECT_EQ(Printable(c.in), c.out) << c.out;
}

} // namespace
} // namespace riffmeta::host::test
