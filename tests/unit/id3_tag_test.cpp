// With option 113 set, an ID3v2 tag in a WAVE form's "id3 " or "ID3 "
// chunk gives its text frames as extended text properties in 16-bit units:
// every version, every encoding, unsynchronisation undone, extended
// headers stepped over, and nothing from past the tag's, the chunk's or the
// file's end. Without the option nothing of it is read.
#include <gtest/gtest.h>

#include <initializer_list>

#include "direct_entry_points.h"
#include "foundation_support.h"
#include "id3_builder.h"
#include "property_cases.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

constexpr const char* kToUnicode = "charset 14B00000";
constexpr const char* kToDefault = "charset 80101";

// One frame's lines: the character set, a text property for each value
// (rendered as the recording host does), the default set again.
Lines Frame(uint32_t number, std::initializer_list<std::string> values, const Lines& afterLast = {})
{
    Lines lines = {kToUnicode};
    for (const std::string& value : values) lines.push_back(std::to_string(number) + " \"" + value + "\"");
    lines.insert(lines.end(), afterLast.begin(), afterLast.end());
    lines.push_back(kToDefault);
    return lines;
}
Lines operator+(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::string Cut(uint32_t unread) { return std::to_string(SO_PROPERTY_TEXT_CUT) + " = " + std::to_string(unread); }

Bytes Wave(const Bytes& tag, const char* id = "id3 ") { return Riff("WAVE", Chunk(id, tag)); }
Bytes Bom(bool bigEndian) { return bigEndian ? Bytes("\xFE\xFF") : Bytes("\xFF\xFE"); }
// A comment's data: encoding, language, description, text.
Bytes Comment(char encoding, const Bytes& description, const Bytes& text)
{
    return Bytes(1, encoding) + "eng" + description + text;
}

std::vector<PropertyCase> Id3Cases()
{
    const Bytes nul(1, '\0');
    const Bytes nul16(2, '\0');
    const Bytes frames23 = Frame23("TIT2", Latin1("Title")) + Frame23("TPE1", Latin1("Artist")) +
                           Frame23("APIC", Fill(3000, '\xFF')) + Frame23("TALB", Latin1("Album")) +
                           Frame23("TRCK", Latin1("3/12")) + Frame23("TYER", Latin1("1999")) +
                           Frame23("TCON", Latin1("(13)")) + Frame23("COMM", Comment(0, Z("desc"), "Said")) +
                           Frame23("TXXX", Latin1(Z("key") + "value")) + Frame23("TCOM", Latin1("Composer")) +
                           Frame23("TPE2", Latin1("Band"));
    const Lines lines23 = Frame(SO_PROPERTY_ID3_TITLE, {"Title"}) + Frame(SO_PROPERTY_ID3_ARTIST, {"Artist"}) +
                          Frame(SO_PROPERTY_ID3_ALBUM, {"Album"}) + Frame(SO_PROPERTY_ID3_TRACK, {"3/12"}) +
                          Frame(SO_PROPERTY_ID3_DATE, {"1999"}) + Frame(SO_PROPERTY_ID3_GENRE, {"(13)"}) +
                          Frame(SO_PROPERTY_ID3_COMMENTS, {"Said"}) + Frame(SO_PROPERTY_ID3_COMPOSER, {"Composer"}) +
                          Frame(SO_PROPERTY_ID3_ALBUM_ARTIST, {"Band"});
    const Bytes title = Frame23("TIT2", Latin1("Hello World"));
    return {
        {"Version23EveryFrameAPictureSteppedOver", Wave(Id3Tag(3, 0, frames23 + Fill(64))), lines23},
        {"Version24",
         Wave(Id3Tag(4, 0,
                     Frame24("TIT2", Utf8("Title")) + Frame24("TDRC", Utf8("2024-05-01")) +
                         Frame24("TCON", Latin1("Rock")) + Frame24("COMM", Comment(3, nul, "Said")))),
         Frame(SO_PROPERTY_ID3_TITLE, {"Title"}) + Frame(SO_PROPERTY_ID3_DATE, {"2024-05-01"}) +
             Frame(SO_PROPERTY_ID3_GENRE, {"Rock"}) + Frame(SO_PROPERTY_ID3_COMMENTS, {"Said"})},
        {"Version22ThreeCharacterIds",
         Wave(Id3Tag(2, 0,
                     Frame22("TT2", Latin1("Old")) + Frame22("TP1", Latin1("Singer")) + Frame22("PIC", Fill(40, 'p')) +
                         Frame22("TYE", Latin1("1987")) + Frame22("COM", Comment(0, nul, "Note")) +
                         Frame22("TP2", Latin1("Band")))),
         Frame(SO_PROPERTY_ID3_TITLE, {"Old"}) + Frame(SO_PROPERTY_ID3_ARTIST, {"Singer"}) +
             Frame(SO_PROPERTY_ID3_DATE, {"1987"}) + Frame(SO_PROPERTY_ID3_COMMENTS, {"Note"}) +
             Frame(SO_PROPERTY_ID3_ALBUM_ARTIST, {"Band"})},
        {"UpperCaseChunkId", Wave(Id3Tag(3, 0, title), "ID3 "), Frame(SO_PROPERTY_ID3_TITLE, {"Hello World"})},
        // Each encoding to exact units: ISO-8859-1's 0x93 is U+0093 (not
        // Windows-1252's quotation mark), UTF-8 past U+FFFF is a surrogate
        // pair, a broken UTF-8 sequence one U+FFFD, either byte order mark.
        {"EveryEncodingToUnits",
         Wave(Id3Tag(4, 0,
                     Frame24("TIT2", Latin1(Bytes("\x93") + "Caf\xE9\xFF")) +
                         Frame24("TPE1", Utf16(Bom(false) + Units16("Le", false) + "\x34\xD8\x1E\xDD")) +
                         Frame24("TALB", Utf16(Bom(true) + Units16("Be", true))) +
                         Frame24("TRCK", Utf16BE(Units16("7", true))) +
                         Frame24("TCOM", Utf8("Caf\xC3\xA9 \xE2\x98\x83 \xF0\x9D\x84\x9E")) +
                         Frame24("TPE2", Utf8("a\xC3(b\xE2\x98")))),
         Frame(SO_PROPERTY_ID3_TITLE, {"\\x{93}Caf\\x{E9}\\x{FF}"}) +
             Frame(SO_PROPERTY_ID3_ARTIST, {"Le\\x{D834}\\x{DD1E}"}) + Frame(SO_PROPERTY_ID3_ALBUM, {"Be"}) +
             Frame(SO_PROPERTY_ID3_TRACK, {"7"}) +
             Frame(SO_PROPERTY_ID3_COMPOSER, {"Caf\\x{E9} \\x{2603} \\x{D834}\\x{DD1E}"}) +
             Frame(SO_PROPERTY_ID3_ALBUM_ARTIST, {"a\\x{FFFD}(b\\x{FFFD}"})},
        // 2.4 values are separated by terminators, each with its own byte
        // order mark in UTF-16; before 2.4 the text ends at the first.
        {"EachValueOfA24FrameItsOwnProperty",
         Wave(Id3Tag(4, 0,
                     Frame24("TPE1", Latin1("A" + nul + "B" + nul + nul + "C" + nul)) +
                         Frame24("TCON", Utf16(Bom(false) + Units16("17", false) + nul16 + Bom(true) +
                                               Units16("Jazz", true) + nul16)))),
         Frame(SO_PROPERTY_ID3_ARTIST, {"A", "B", "C"}) + Frame(SO_PROPERTY_ID3_GENRE, {"17", "Jazz"})},
        {"Version23TextEndsAtItsTerminator", Wave(Id3Tag(3, 0, Frame23("TPE1", Latin1("A" + nul + "B")))),
         Frame(SO_PROPERTY_ID3_ARTIST, {"A"})},
        {"CommentInUtf16WithItsDescription",
         Wave(Id3Tag(
             4, 0,
             Frame24("COMM", Comment(1, Bom(true) + Units16("d", true) + nul16, Bom(false) + Units16("Hi", false))))),
         Frame(SO_PROPERTY_ID3_COMMENTS, {"Hi"})},
        // The whole tag unsynchronised: headers and data, sizes counted
        // after the undoing (a frame of 255 bytes has a 0xFF in its size).
        {"TagUnsynchronised",
         Wave(Id3Tag(3, 0x80,
                     Unsynchronise(Frame23("TIT2", Latin1("\xFF\xE9\xFF")) + Frame23("TALB", Latin1(Fill(254, 'a'))) +
                                   Frame23("TPE1", Latin1("x\xFF"))))),
         Frame(SO_PROPERTY_ID3_TITLE, {"\\x{FF}\\x{E9}\\x{FF}"}) + Frame(SO_PROPERTY_ID3_ALBUM, {Fill(254, 'a')}) +
             Frame(SO_PROPERTY_ID3_ARTIST, {"x\\x{FF}"})},
        {"Version22TagUnsynchronised",
         Wave(Id3Tag(2, 0x80, Unsynchronise(Frame22("TT2", Latin1("\xFF\xFF")) + Frame22("TP1", Latin1("b"))))),
         Frame(SO_PROPERTY_ID3_TITLE, {"\\x{FF}\\x{FF}"}) + Frame(SO_PROPERTY_ID3_ARTIST, {"b"})},
        // A 2.4 frame unsynchronised by its own flag, its size counting the
        // stored bytes, with a data length before its data; the next frame
        // is not.
        {"FrameUnsynchronisedIn24",
         Wave(Id3Tag(4, 0,
                     Frame24("TIT2", Syncsafe(4) + Unsynchronise(Latin1("\xFF\xFF\xFF")), 0x03) +
                         Frame24("TPE1", Latin1("\xFF" + nul + "b")))),
         Frame(SO_PROPERTY_ID3_TITLE, {"\\x{FF}\\x{FF}\\x{FF}"}) + Frame(SO_PROPERTY_ID3_ARTIST, {"\\x{FF}", "b"})},
        {"ExtendedHeader23", Wave(Id3Tag(3, 0x40, Be32(6) + Fill(6, 'e') + title)),
         Frame(SO_PROPERTY_ID3_TITLE, {"Hello World"})},
        {"ExtendedHeader23Unsynchronised", Wave(Id3Tag(3, 0xC0, Unsynchronise(Be32(6) + Fill(6, '\xFF') + title))),
         Frame(SO_PROPERTY_ID3_TITLE, {"Hello World"})},
        {"ExtendedHeader24CountsItself",
         Wave(Id3Tag(4, 0x40, Syncsafe(6) + "\x01" + nul + Frame24("TIT2", Latin1("Hello World")))),
         Frame(SO_PROPERTY_ID3_TITLE, {"Hello World"})},
        {"CompressedAndEncryptedSkippedGroupedRead",
         Riff("WAVE", Chunk("id3 ", Id3Tag(3, 0,
                                           Frame23("TIT2", Be32(5) + "zlib", 0x80) +
                                               Frame23("TPE1", "\x80" + Latin1("enc"), 0x40) +
                                               Frame23("TALB", "\x07" + Latin1("Grouped"), 0x20))) +
                          Chunk("id3 ", Id3Tag(4, 0,
                                               Frame24("TIT2", Latin1("zlib"), 0x09) +
                                                   Frame24("TPE1", "\x80" + Latin1("enc"), 0x04) +
                                                   Frame24("TALB", "\x07" + Latin1("G24"), 0x40)))),
         Frame(SO_PROPERTY_ID3_ALBUM, {"Grouped"}) + Frame(SO_PROPERTY_ID3_ALBUM, {"G24"})},
        {"UnknownEncodingAndEmptyFrameGiveNothing",
         Wave(Id3Tag(4, 0, Frame24("TIT2", Bytes(1, 4) + "abc") + Frame24("TPE1", "") + Frame24("TALB", Latin1("")))),
         Frame(SO_PROPERTY_ID3_ALBUM, {""})},
        // Sizes that lie: a frame past the tag's declared end gives nothing
        // and ends the frames; so does a 2.4 size that is not syncsafe.
        {"FrameSizePastTheTagEndsTheFrames",
         Wave(Id3Tag(3, 0,
                     Frame23("TPE1", Latin1("Band")) + Frame23("TIT2", Latin1("Title"), 0, 500) +
                         Frame23("TALB", Latin1("Album")) + Fill(400))),
         Frame(SO_PROPERTY_ID3_ARTIST, {"Band"})},
        {"SizeNotSyncsafeEndsTheFrames",
         Wave(Id3Tag(
             4, 0, Frame24("TPE1", Latin1("Band")) + "TIT2" + Bytes("\x00\x00\x00\x86\x00\x00", 6) + Latin1("Title"))),
         Frame(SO_PROPERTY_ID3_ARTIST, {"Band"})},
        {"PaddingEndsTheFrames", Wave(Id3Tag(3, 0, title + Fill(20) + Frame23("TALB", Latin1("Album")))),
         Frame(SO_PROPERTY_ID3_TITLE, {"Hello World"})},
        // Cut short: by the end of the file, by the chunk's end (a tag larger
        // than its chunk: what follows the chunk is the next chunk's), by the
        // tag's end (the stuffed zeros took it past).
        {"FileEndsInsideAFrame", Wave(Id3Tag(3, 0, title)).substr(0, 12 + 8 + 10 + 10 + 6),
         Frame(SO_PROPERTY_ID3_TITLE, {"Hello"}, {Cut(6)})},
        {"TagLargerThanItsChunk",
         Riff("WAVE", Chunk("id3 ", Id3Tag(3, 0, title, 1000).substr(0, 26)) + List("INFO", Chunk("INAM", Z("Info")))),
         Frame(SO_PROPERTY_ID3_TITLE, {"Hello"}, {Cut(6)}) + Lines{"187 \"Info\""}},
        {"ChunkEndsInsideAFrameHeader",
         Riff("WAVE", Chunk("id3 ", Id3Tag(3, 0, title + title).substr(0, 38)) + List("INFO", Chunk("INAM", Z("I")))),
         Frame(SO_PROPERTY_ID3_TITLE, {"Hello World"}) + Lines{"187 \"I\""}},
        {"StuffingPastTheTagsEnd",
         Wave(Id3Tag(3, 0x80, Unsynchronise(Frame23("TIT2", Latin1("ab\xFF\xFF"))), 15) + Fill(8, 'z')),
         Frame(SO_PROPERTY_ID3_TITLE, {"ab\\x{FF}"}, {Cut(1)})},
        {"NotATag",
         Riff("WAVE", Chunk("id3 ", "ID3\x05" + Fill(6) + title) + Chunk("id3 ", "TAG" + Fill(125)) +
                          Chunk("id3 ", Bytes("ID3\x03\x00\x00\x00\x00\x80\x10", 10) + title) +
                          Chunk("id3 ", Id3Tag(2, 0x40, Frame22("TT2", Latin1("zipped")))) + Chunk("id3 ", "ID3")),
         {}},
        {"InfoAndId3TitlesBothKept",
         Riff("WAVE", List("INFO", Chunk("INAM", Z("Info title"))) +
                          Chunk("id3 ", Id3Tag(4, 0, Frame24("TIT2", Utf8("Tag title"))))),
         Lines{"187 \"Info title\""} + Frame(SO_PROPERTY_ID3_TITLE, {"Tag title"})},
    };
}

class Id3Tags : public testing::TestWithParam<PropertyCase> {};

TEST_P(Id3Tags, FramesComeOnlyWithTheOption)
{
    const PropertyCase& c = GetParam();
    Lines base;
    for (const std::string& line : c.expected)
        if (line.rfind("charset", 0) != 0 && std::stoul(line) < SO_PROPERTY_EXTENDED_FIRST) base.push_back(line);
    {
        ExtendedPropertiesOption off;
        EXPECT_EQ(RunDocument(DirectEntryPoints(), c.file, c.fileId).properties(), base) << "option off";
    }
    ExtendedPropertiesOption on(1);
    EXPECT_EQ(RunDocument(DirectEntryPoints(), c.file, c.fileId).properties(), AfterTheForm(c.expected)) << "option on";
}

INSTANTIATE_TEST_SUITE_P(Cases, Id3Tags, testing::ValuesIn(Id3Cases()), CaseName());

} // namespace
} // namespace riffmeta::test
