// The JSON serializer held against nlohmann-json, the oracle: whole
// objects byte for byte, and the escaper over every short byte string.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host_test_util.h"
#include "json.h"
#include "json_oracle.h"
#include "property_names.h"

namespace riffmeta::host::test {
namespace {

// The JSON written straight into the output is what nlohmann-json makes of
// the tree, byte for byte, compact and indented, whatever the strings hold.
TEST(Json, TheWriterMatchesTheLibrarysTree)
{
    auto text = [](uint32_t number, std::string value, uint32_t charSet = SO_CHARSET_DEFAULT) {
        Property property;
        property.number = number;
        property.text = std::move(value);
        property.charSet = charSet;
        property.encoding = "UTF-8";
        return property;
    };
    auto number = [](uint32_t n, uint32_t value) {
        Property property;
        property.number = n;
        property.kind = PropertyKind::Number;
        property.value = value;
        return property;
    };
    Identification wave;
    wave.fileType = VW_FILE_ID_WAVE;
    wave.formSize = 100;
    wave.declaredSize = 108;
    wave.fileSize = 5000000000ull;
    Identification streamed = wave;
    streamed.fileType = VW_FILE_ID_AVI;
    streamed.formSize = 0xFFFFFFFFu;
    streamed.declaredSize = 0x100000007ull;
    streamed.truncated = streamed.streamed = true;

    FileResult failed;
    failed.path = "dir/\xFF\"name\"\\.wav";
    failed.error = "cannot open: No such file or directory";
    failed.errorKind = ErrorKind::kNotFound;
    FileResult notRiff;
    notRiff.path = "plain.wav";
    notRiff.error = "not a RIFF file";
    notRiff.errorKind = ErrorKind::kNotRiff;
    FileResult empty;
    empty.path = "empty-but-read.wav";
    empty.identification = wave;
    FileResult full;
    full.path = "/a/b c/\xC3\xA9t\xC3\xA9 \x01\x7F.wav";
    full.identification = streamed;
    full.typeName = "Windows Video";
    full.properties = {
        number(SO_PROPERTY_CHANNELS, 2),
        number(SO_PROPERTY_SAMPLE_RATE, 4294967295u),
        text(SO_PROPERTY_TITLE, "plain ascii ~"),
        text(SO_PROPERTY_COMMENTS,
             "say \"hi\" \\ tab\t nl\n cr\r bs\b ff\f nul" + std::string(1, '\0') + " esc\x1B del\x7F"),
        text(SO_PROPERTY_ARTIST, "Zo\xC3\xAB \xF0\x9F\x8E\xB5 \xE6\x97\xA5"),
        text(SO_PROPERTY_MAKER, "bad \xFF\xC3 bytes"),
        // One byte of each kind alone in a string.
        text(SO_PROPERTY_COPYRIGHT, "only \"quotes\""),
        text(SO_PROPERTY_SOFTWARE, "only \\ a backslash"),
        text(SO_PROPERTY_GENRE, "only a del \x7F"),
        text(SO_PROPERTY_PRODUCT, "only a tab\t"),
        text(SO_PROPERTY_SOURCE, "only \xC3\xA9"),
        text(SO_PROPERTY_COMMENTS, "units", SO_CHARSET_UNICODE),
        text(SO_PROPERTY_COMMENTS, "jis", SO_CHARSET_JIS),
        text(SO_PROPERTY_MODEL, "odd set", 0x12345678u),
        text(999, ""),
        number(12345, 7),
    };
    // Each place, for the forms whose fixed pieces carry the scope.
    full.properties.push_back(number(SO_PROPERTY_FRAME_WIDTH, 64));
    full.properties.back().place = {PropertyScope::MainHeader, 0};
    full.properties.push_back(text(SO_PROPERTY_STREAM_NAME, "video"));
    full.properties.back().place = {PropertyScope::Stream, 1};
    full.properties.push_back(number(SO_PROPERTY_CHANNELS, 6));
    full.properties.back().place = {PropertyScope::Stream, 12};
    full.properties[4].lossy = true;
    full.properties[6].encoding = "UTF-16";
    full.properties[7].clipped = true;
    full.notes = {"property 187 was not closed", "a \"quoted\"\nnote"};

    // With the extended set: every property has its source (null for a
    // number without a row); values past 32 bits; decimal values in the
    // library's layout of a double (a point always, an exponent outside
    // 1e-5 to 1e15).
    FileResult extended = full;
    extended.extended = true;
    extended.properties.push_back(number(SO_PROPERTY_FORMAT_TAG, 0xFFFE));
    extended.properties.push_back(number(SO_PROPERTY_DATA_SIZE, 0));
    extended.properties.back().value = 0x1FFFFFFF0ull;
    extended.properties.back().place = {PropertyScope::Stream, 3};
    for (double value : {0.05, 2.0, 0.0, 1.0 / 3, 0.0001, 0.00001, 1e15, 1e16, 123456.789, 4294967296.5, 1e-300, 1e300,
                         0.000123, 99999999999999.9, 999999999999999.9}) {
        Property decimal;
        decimal.number = kDerivedLast; // no row: name and source null
        decimal.kind = PropertyKind::Decimal;
        decimal.decimal = value;
        extended.properties.push_back(decimal);
    }

    for (const FileResult* result : {&failed, &notRiff, &empty, &full, &extended}) {
        // -1 and 2, the tool's forms, have fixed pieces of their own.
        for (int indent : {-1, 0, 2, 4}) {
            std::string written = "prefix";
            AppendJson(written, *result, indent);
            EXPECT_EQ(written, "prefix" + DumpJson(ToJson(*result), indent)) << result->path << " " << indent;
        }
    }
}

TEST(Json, APathWithInvalidUtf8StillParses)
{
    FileResult result;
    result.path = "dir/\xFF\"name\".wav";
    result.error = "cannot open: No such file or directory";
    nlohmann::json parsed = nlohmann::json::parse(DumpJson(ToJson(result)));
    EXPECT_EQ(parsed["path"], "dir/\xEF\xBF\xBD\"name\".wav");
    EXPECT_EQ(parsed["ok"], false);
}

// The escaper against the library on every string of one and two bytes,
// on three-byte strings over the bytes where UTF-8's rules change, and on
// longer ones built from those bytes: escapes, DEL, valid sequences, and
// the replacement of each ill-formed part, cut short at the end included.
TEST(Json, TheEscaperMatchesTheLibraryOnShortStrings)
{
    auto theirs = [](const std::string& text) { return DumpJson(nlohmann::ordered_json(text)); };
    size_t checked = 0;
    auto check = [&](const std::string& text) {
        std::string mine = "prefix";
        AppendJsonString(mine, text);
        ++checked;
        if (mine == "prefix" + theirs(text)) return true;
        std::string hex;
        for (unsigned char byte : text) hex += " " + std::to_string(byte);
        ADD_FAILURE() << "bytes" << hex << ": " << mine.substr(6) << " vs " << theirs(text);
        return false;
    };
    bool ok = true;
    for (int a = 0; a < 256 && ok; ++a) {
        ok = check(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256 && ok; ++b) ok = check({static_cast<char>(a), static_cast<char>(b)});
    }
    static constexpr char kEdges[] = "\x00\x08\x1F \"\\A\x7F\x80\x8F\x90\x9F\xA0\xBF\xC0\xC1\xC2\xDF\xE0\xE1\xEC\xED"
                                     "\xEE\xEF\xF0\xF1\xF3\xF4\xF5\xFF";
    const std::string edges(kEdges, sizeof kEdges - 1);
    for (char a : edges)
        for (char b : edges)
            for (char c : edges)
                if (ok) ok = check({a, b, c});
    uint64_t state = 12345;
    for (int i = 0; i < 20000 && ok; ++i) {
        std::string text;
        for (size_t length = 4 + i % 9; text.size() < length;) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            text += edges[(state >> 33) % edges.size()];
        }
        ok = check(text);
    }
    EXPECT_GT(checked, 80000u);
}

// Plain text is recognised eight bytes at a time: one byte of every value,
// at every place of a longer printable string (in a word, across the words
// and in the tail), is still escaped or replaced as the library does.
TEST(Json, TheEscaperFindsOneByteAnywhereInALongString)
{
    for (const std::string& base : {std::string(27, 'a'), std::string(27, '~'), std::string(27, ' ')}) {
        for (size_t at = 0; at < base.size(); ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string text = base;
                text[at] = static_cast<char>(byte);
                std::string mine;
                AppendJsonString(mine, text);
                ASSERT_EQ(mine, DumpJson(nlohmann::ordered_json(text))) << "byte " << byte << " at " << at;
            }
        }
    }
}
} // namespace
} // namespace riffmeta::host::test
