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
        // The controls that reorder text or break lines without showing,
        // and their neighbours, which show and stay.
        {"evil\u202Egnp.wav", "evil\\u{202E}gnp.wav"},
        {"\u202A\u202B\u202C\u202D", "\\u{202A}\\u{202B}\\u{202C}\\u{202D}"},
        {"\u2066\u2067\u2068\u2069", "\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},
        {"\u200E\u200F\u061C", "\\u{200E}\\u{200F}\\u{61C}"},
        {"line\u2028para\u2029", "line\\u{2028}para\\u{2029}"},
        {"\u202F\u2065\u206A\u200D\u061B\u2027", "\u202F\u2065\u206A\u200D\u061B\u2027"},
        {"\u05E9\u05DC\u05D5\u05DD", "\u05E9\u05DC\u05D5\u05DD"}, // Hebrew, right to left by itself
    };
    for (const Case& c : cases) EXPECT_EQ(Printable(c.in), c.out) << c.out;
}

// The error line escapes the path and the reason as the block does.
TEST(Readable, TheErrorLineEscapesPathAndReason)
{
    FileResult result;
    result.path = "a\u202E\x1B[2J.wav";
    result.Fail({"cannot open: \u2028\x07", ErrorKind::kIo});
    EXPECT_EQ(FormatError(result), "riffmeta: a\\u{202E}\\x1B[2J.wav: cannot open: \\u{2028}\\x07\n");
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
