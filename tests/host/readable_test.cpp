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

// Runs of plain bytes are taken eight at a time: any byte value, at any
// place of a longer text, comes out as it does alone.
TEST(Readable, EveryByteAtEveryPlaceOfALongerText)
{
    const std::string plain(19, 'a');
    for (int value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        const std::string alone = Printable(byte);
        for (size_t place = 0; place <= plain.size(); ++place) {
            const std::string text = plain.substr(0, place) + byte + plain.substr(place);
            ASSERT_EQ(Printable(text), plain.substr(0, place) + alone + plain.substr(place))
                << "byte " << value << " at " << place;
        }
    }
}

} // namespace
} // namespace riffmeta::host::test
