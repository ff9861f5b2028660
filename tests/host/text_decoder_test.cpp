// Decoding texts by their character set, and the UTF-8 check that lets a
// text skip iconv held against iconv itself.
#include <iconv.h>

#include <gtest/gtest.h>

#include "host_test_util.h"
#include "text_decoder.h"

namespace riffmeta::host::test {
namespace {

TEST(TextDecoder, EachCharacterSetWithItsFallback)
{
    auto units = [](std::string_view bytes) {
        std::vector<uint16_t> out;
        for (unsigned char byte : bytes) out.push_back(byte);
        return out;
    };
    struct Case {
        uint32_t charSet;
        std::vector<uint16_t> units;
        std::string text;
        std::string_view encoding;
        bool lossy;
    } cases[] = {
        {SO_CHARSET_DEFAULT, units("plain"), "plain", "UTF-8", false},
        {SO_CHARSET_DEFAULT, units("Caf\xC3\xA9"), "Café", "UTF-8", false},
        {SO_CHARSET_DEFAULT, units("Caf\xE9 cr\xE8me"), "Café crème", "Windows-1252", false},
        {SO_CHARSET_DEFAULT, units("\x80 5"), "€ 5", "Windows-1252", false},
        {SO_CHARSET_DEFAULT, units("\xC3\xA9\xE9"), "Ã©é", "Windows-1252", false},     // not all UTF-8: all 1252
        {SO_CHARSET_DEFAULT, units("a\x81z"), "a\xEF\xBF\xBDz", "Windows-1252", true}, // undefined in 1252
        {SO_CHARSET_DEFAULT, units("\xED\xA0\x80"), "í\xC2\xA0€", "Windows-1252",
         false},                                                             // a UTF-8 surrogate is invalid
        {SO_CHARSET_DEFAULT, {'a', 0xFFFF, 'b'}, "a\uFFFDb", "UTF-8", true}, // a unit wider than a byte
        {0x12345678u, units("Caf\xC3\xA9"), "Café", "UTF-8", false},         // unknown set: as default
        {SO_CHARSET_JIS, units("\x1B$BF|K\\\x1B(B"), "日本", "ISO-2022-JP", false},
        {SO_CHARSET_JIS, units("\x93\xFA\x96\x7B"), "日本", "Shift_JIS", false},
        {SO_CHARSET_JIS, units("ascii"), "ascii", "ISO-2022-JP", false},
        {SO_CHARSET_UNICODE, {0x0047, 0x00FC, 0xD83C, 0xDFB5}, "Gü🎵", "UTF-16", false},
        {SO_CHARSET_UNICODE, {0xD800, 0x0041}, "\uFFFDA", "UTF-16", true},       // lone high surrogate
        {SO_CHARSET_UNICODE, {0x0041, 0xDC00}, "A\xEF\xBF\xBD", "UTF-16", true}, // lone low surrogate
        {SO_CHARSET_UNICODE, units("Canon"), "Canon", "UTF-16", false},          // bytes under a sticky set
        {SO_CHARSET_DEFAULT, {}, "", "UTF-8", false},
    };
    TextDecoder decoder;
    for (const Case& c : cases) {
        TextDecoder::Decoded decoded = decoder.Decode(c.charSet, c.units);
        EXPECT_EQ(decoded.text, c.text) << c.text;
        EXPECT_EQ(decoded.encoding, c.encoding) << c.text;
        EXPECT_EQ(decoded.lossy, c.lossy) << c.text;
    }
}

// A text whose end was not delivered: an incomplete UTF-8 sequence at its
// very end is a character past the cut, dropped; it does not make the text
// Windows-1252. Anything else decodes as a whole text does, and a whole text
// keeps today's rule (a trailing lone 0xE9 is a strong Windows-1252 sign).
TEST(TextDecoder, AnIncompleteLastCharacterOfACutTextIsDropped)
{
    auto units = [](std::string_view bytes) {
        std::vector<uint16_t> out;
        for (unsigned char byte : bytes) out.push_back(byte);
        return out;
    };
    struct Case {
        std::string_view bytes;
        bool endsEarly;
        std::string text;
        std::string_view encoding;
    } cases[] = {
        {"Zo\xC3", true, "Zo", "UTF-8"},                          // cut inside the two bytes of "ë"
        {"Zo\xC3", false, "ZoÃ", "Windows-1252"},                 // the same bytes as a whole text
        {"\xC3", true, "", "UTF-8"},                              // nothing before the cut character
        {"Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x8E", true, "Grüße ", "UTF-8"}, // three of the four bytes of 🎵
        {"\xE2\x82", true, "", "UTF-8"},                          // two of the three of "€"
        {"Caf\xE9", true, "Caf", "UTF-8"},                        // cut: 0xE9 may begin a character of three
        {"Caf\xE9", false, "Café", "Windows-1252"},               // a whole text ending in é
        {"Zo", true, "Zo", "UTF-8"},                               // cut inside ASCII
        {"Zo\xC3\xAB", true, "Zoë", "UTF-8"},                      // cut after a whole character
        {"Caf\xE9 cr\xC3", true, "Café crÃ", "Windows-1252"},     // not UTF-8 before the cut: all 1252
        {"Zo\xC3\x41", true, "ZoÃA", "Windows-1252"},              // a broken sequence, not a cut one
        {"Zo\x80", true, "Zo€", "Windows-1252"},                   // a lone continuation byte is no start
        {"Zo\xED\xA0", true, "Zoí\xC2\xA0", "Windows-1252"},       // the start of a surrogate is no character
    };
    TextDecoder decoder;
    for (const Case& c : cases) {
        TextDecoder::Decoded decoded = decoder.Decode(SO_CHARSET_DEFAULT, units(c.bytes), c.endsEarly);
        EXPECT_EQ(decoded.text, c.text) << c.text << (c.endsEarly ? " (cut)" : "");
        EXPECT_EQ(decoded.encoding, c.encoding) << c.text << (c.endsEarly ? " (cut)" : "");
        EXPECT_FALSE(decoded.lossy) << c.text;
    }
}

// Texts that are valid UTF-8 skip iconv; the decoder must still accept
// exactly what iconv's strict UTF-8 accepts. Every one- and two-byte
// sequence, and three- and four-byte ones over every lead and second byte.
// The ASCII run is copied several units a step: a unit that ends it, at
// any place of a text longer than a step, decodes as it does alone.
TEST(TextDecoder, AnyUnitEndsTheAsciiRunWhereverItStands)
{
    struct Case {
        std::vector<uint16_t> units; // put in at each place of an ASCII text
        std::string text;
        std::string_view encoding;
        bool lossy;
    } cases[] = {
        {{0xC3, 0xA9}, "\xC3\xA9", "UTF-8", false}, // valid UTF-8: the bytes as they are
        {{0xE9}, "\xC3\xA9", "Windows-1252", false},
        {{0x80}, "\xE2\x82\xAC", "Windows-1252", false},
        {{0xFFFF}, "\xEF\xBF\xBD", "UTF-8", true}, // wider than a byte
        {{0x7F}, "\x7F", "UTF-8", false},            // the last ASCII unit
    };
    const std::string ascii = "0123456789ab";
    TextDecoder decoder;
    for (const Case& c : cases) {
        for (size_t place = 0; place <= ascii.size(); ++place) {
            std::vector<uint16_t> units(ascii.begin(), ascii.begin() + static_cast<std::ptrdiff_t>(place));
            units.insert(units.end(), c.units.begin(), c.units.end());
            units.insert(units.end(), ascii.begin() + static_cast<std::ptrdiff_t>(place), ascii.end());
            TextDecoder::Decoded decoded = decoder.Decode(SO_CHARSET_DEFAULT, units);
            EXPECT_EQ(decoded.text, ascii.substr(0, place) + c.text + ascii.substr(place)) << c.text << " at " << place;
            EXPECT_EQ(decoded.encoding, c.encoding) << c.text << " at " << place;
            EXPECT_EQ(decoded.lossy, c.lossy) << c.text << " at " << place;
        }
    }
}

TEST(TextDecoder, WhatSkipsIconvIsWhatIconvAcceptsAsUtf8)
{
    iconv_t strict = iconv_open("UTF-8", "UTF-8");
    ASSERT_NE(strict, reinterpret_cast<iconv_t>(-1));
    auto iconvAccepts = [&](const std::vector<uint16_t>& units) {
        std::string in(units.begin(), units.end());
        char out[16];
        char* inPtr = in.data();
        size_t inLeft = in.size();
        char* outPtr = out;
        size_t outLeft = sizeof out;
        iconv(strict, nullptr, nullptr, nullptr, nullptr);
        return iconv(strict, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    };
    TextDecoder decoder;
    size_t checked = 0;
    size_t accepted = 0;
    auto check = [&](std::vector<uint16_t> units) {
        units.insert(units.begin(), 'a'); // inside a text, not alone
        TextDecoder::Decoded decoded = decoder.Decode(SO_CHARSET_DEFAULT, units);
        bool utf8 = decoded.encoding == "UTF-8";
        ++checked;
        accepted += utf8;
        if (utf8 != iconvAccepts(units)) {
            ADD_FAILURE() << "bytes " << std::hex << units[1] << " " << (units.size() > 2 ? units[2] : 0) << " "
                          << (units.size() > 3 ? units[3] : 0) << " " << (units.size() > 4 ? units[4] : 0);
            return false;
        }
        if (utf8) {
            EXPECT_EQ(decoded.text, std::string(units.begin(), units.end()));
        }
        return true;
    };
    const uint16_t tails[] = {0x00, 0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xF5, 0xFF};
    bool ok = true;
    for (uint16_t a = 0; a < 256 && ok; ++a) {
        ok = check({a});
        for (uint16_t b = 0; b < 256 && ok; ++b) {
            ok = check({a, b});
            if (a < 0xE0) continue;
            for (uint16_t c : tails) {
                ok = ok && check({a, b, c});
                if (a >= 0xF0)
                    for (uint16_t d : tails) ok = ok && check({a, b, c, d});
            }
        }
    }
    iconv_close(strict);
    EXPECT_GT(accepted, 1000u);
    EXPECT_GT(checked - accepted, 1000u);
}

} // namespace
} // namespace riffmeta::host::test
