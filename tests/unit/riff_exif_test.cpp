// LIST "exif": six entries as text properties, and the user comment in the
// character set of its 8-byte code.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>

#include "common/filter_proc.h"
#include "direct_entry_points.h"
#include "handler_cases.h"
#include "input/buf_stream.h"
#include "property_cases.h"
#include "riff/riff.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

Bytes ExifFile(const Bytes& entries) { return Riff("AVI ", List("exif", entries)); }
Bytes Raw(const char* bytes, size_t n) { return Bytes(bytes, n); }

const Bytes kUnicode = Raw("UNICODE\0", 8);
const Bytes kJis = Raw("JIS\0\0\0\0\0", 8);
const Bytes kAscii = Raw("ASCII\0\0\0", 8);
const Bytes kHi = Raw("H\0i\0\0\0", 6); // two units and a zero unit

constexpr const char* kToUnicode = "charset 14B00000";
constexpr const char* kToJis = "charset F0C0000";
constexpr const char* kToDefault = "charset 80101";

// Every id from "eaaa" to "ezzz", each with a plain code and its own text:
// only the six known ones yield a property, however the lookup finds them.
TEST(ExifList, OfEveryLowerCaseIdOnlyTheKnownYieldAProperty)
{
    const std::pair<std::string, int> known[] = {{"ecor", 210}, {"emdl", 186}, {"emnt", 180},
                                                 {"erel", 208}, {"etim", 209}, {"eucm", 168}};
    Bytes entries;
    Lines expected;
    std::string id = "e___";
    for (char a = 'a'; a <= 'z'; ++a)
        for (char b = 'a'; b <= 'z'; ++b)
            for (char c = 'a'; c <= 'z'; ++c) {
                id[1] = a;
                id[2] = b;
                id[3] = c;
                entries += Chunk(id, kAscii + id); // the code is text, but for the user comment
                for (const auto& [knownId, property] : known) {
                    if (id != knownId) continue;
                    std::string text = id == "eucm" ? id : "ASCII" + id;
                    expected.push_back(std::to_string(property) + " \"" + text + "\"");
                }
            }
    ASSERT_EQ(expected.size(), std::size(known));
    EXPECT_EQ(RunDocument(DirectEntryPoints(), ExifFile(entries)).properties(), expected);
}

std::vector<PropertyCase> ExifCases()
{
    const Bytes maker = Chunk("ecor", Z("Maker"));
    return {
        {"KnownEntries",
         ExifFile(Chunk("ever", "0220") + Chunk("erel", Z("IMG_0001.JPG")) + Chunk("etim", Z("2003:03:10 15:04:43")) +
                  maker + Chunk("emdl", Z("Model")) + Chunk("emnt", Z("Note")) + Chunk("eucm", kAscii + "Said")),
         {R"(208 "IMG_0001.JPG")", R"(209 "2003:03:10 15:04:43")", R"(210 "Maker")", R"(186 "Model")", R"(180 "Note")",
          R"(168 "Said")"}},
        {"UnknownAndLowerCaseIdsSteppedOver",
         ExifFile(Chunk("ECOR", Z("x")) + Chunk("exyz", Z("y")) + maker),
         {R"(210 "Maker")"}},
        {"NestedListSteppedOver",
         ExifFile(List("exif", Chunk("ecor", Z("Inner"))) + Chunk("emdl", Z("Model"))),
         {R"(186 "Model")"}},
        // The character set goes back to the default right after the
        // comment's closing tag, so that it does not leak into later texts.
        {"UnicodeComment", ExifFile(Chunk("eucm", kUnicode + kHi)), {kToUnicode, R"(168 "Hi")", kToDefault}},
        {"UnicodeUnitsNotCombined",
         ExifFile(Chunk("eucm", kUnicode + "\xE9" + Raw("\0", 1) + "\x3A\x30")),
         {kToUnicode, R"(168 "\x{E9}\x{303A}")", kToDefault}},
        {"UnicodeZeroUnitInsideDropped",
         ExifFile(Chunk("eucm", kUnicode + Raw("A\0\0\0B\0", 6))),
         {kToUnicode, R"(168 "AB")", kToDefault}},
        {"JisComment", ExifFile(Chunk("eucm", kJis + "\x1B$B0")), {kToJis, R"(168 "\x{1B}$B0")", kToDefault}},
        {"AsciiCommentNoCharacterSet", ExifFile(Chunk("eucm", kAscii + "Hello")), {R"(168 "Hello")"}},
        {"UndefinedCodeNoCharacterSet", ExifFile(Chunk("eucm", Fill(8) + "Hello")), {R"(168 "Hello")"}},
        {"LowerCaseUnicodeIsBytes", ExifFile(Chunk("eucm", Raw("unicode\0", 8) + Raw("ABC\0", 4))), {R"(168 "ABC")"}},
        {"UnicodeOfTheSameBytes",
         ExifFile(Chunk("eucm", kUnicode + Raw("ABC\0", 4))),
         {kToUnicode, R"(168 "\x{4241}C")", kToDefault}},
        {"CodeOnly", ExifFile(Chunk("eucm", kUnicode)), {kToUnicode, R"(168 "")", kToDefault}},
        // Five text bytes: three units, the last one's high byte the pad byte.
        {"OddUnicodeTextTakesThePadByte",
         ExifFile(ChunkSized("eucm", 13, kUnicode + Raw("A\0B\0C", 5)) + "\x01" + maker),
         {kToUnicode, R"(168 "AB\x{143}")", kToDefault, R"(210 "Maker")"}},
        // Shorter than its code: the code is read across the comment's end,
        // and the next entry is read at that end.
        {"CommentShorterThanItsCode",
         ExifFile(ChunkSized("eucm", 4, "JIS" + Fill(1)) + maker),
         {R"(168 "")", R"(210 "Maker")"}},
        {"CodeCompletedByTheNextBytes",
         ExifFile(ChunkSized("eucm", 4, "JIS" + Fill(1)) + Chunk(Fill(4), "") + maker),
         {kToJis, R"(168 "")", kToDefault, R"(210 "Maker")"}},
        {"EntryAfterAUnicodeComment",
         ExifFile(Chunk("eucm", kUnicode + kHi) + maker),
         {kToUnicode, R"(168 "Hi")", kToDefault, R"(210 "Maker")"}},
        {"UnicodeThenAsciiComment",
         ExifFile(Chunk("eucm", kUnicode + kHi) + Chunk("eucm", kAscii + "Plain")),
         {kToUnicode, R"(168 "Hi")", kToDefault, R"(168 "Plain")"}},
        {"InfoAfterAJisComment",
         Riff("AVI ", List("exif", Chunk("eucm", kJis + "ab")) + List("INFO", Chunk("INAM", Z("Title")))),
         {kToJis, R"(168 "ab")", kToDefault, R"(187 "Title")"}},
        // Text ends at the first byte past the end of the file; a
        // unit with a byte past it is not sent.
        {"JisTextPastTheEnd", ExifFile(ChunkSized("eucm", 100, kJis + "abcd")), {kToJis, R"(168 "abcd")", kToDefault}},
        {"MakerTextPastTheEnd", ExifFile(ChunkSized("ecor", 100, "Mak")).substr(0, 12 + 12 + 8 + 3), {R"(210 "Mak")"}},
        {"UnicodeUnitCutByTheEnd",
         ExifFile(ChunkSized("eucm", 100, kUnicode + Raw("A\0B\0", 4))).substr(0, 12 + 12 + 8 + 8 + 3),
         {kToUnicode, R"(168 "A")", kToDefault}},
        {"UnicodePadBytePastTheEnd",
         ExifFile(Chunk("eucm", kUnicode + Raw("A\0B\0C", 5))).substr(0, 12 + 12 + 8 + 13),
         {kToUnicode, R"(168 "AB")", kToDefault}},
        {"HugeUnicodeTextEndsAtTheEnd",
         ExifFile(ChunkSized("eucm", 0x7FFFFFF0, kUnicode + Raw("A\0", 2))),
         {kToUnicode, R"(168 "A")", kToDefault}},
        {"CodeCutByTheEnd", ExifFile(ChunkSized("eucm", 20, "UNIC")), {R"(168 "")"}},
        // An entry whose end wraps ends the list, with nothing for it.
        {"WrappedEntryEndsTheList",
         Riff("AVI ",
              List("exif", Chunk("emdl", Z("M")) + ChunkSized("ecor", 0xFFFFFFFF, Z("x")) + Chunk("etim", Z("T"))) +
                  List("INFO", Chunk("INAM", Z("Next")))),
         {R"(186 "M")", R"(187 "Next")"}},
        {"WrappedUnicodeCommentSendsNothing", ExifFile(ChunkSized("eucm", 0xFFFFFFFF, kUnicode + kHi)), {}},
        // A header not wholly in the file ends the list.
        {"HeaderCutInItsSize", ExifFile(Chunk("emdl", Z("M")) + maker).substr(0, 12 + 12 + 10 + 6), {R"(186 "M")"}},
    };
}

class ExifListCases : public testing::TestWithParam<PropertyCase> {};

TEST_P(ExifListCases, YieldsTheEntries)
{
    EXPECT_EQ(RunDocument(DirectEntryPoints(), GetParam().file, VW_FILE_ID_AVI).properties(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExifListCases, testing::ValuesIn(ExifCases()), CaseName());

// A failed seek to an entry's end ends the list with -1; the walk goes on
// at the list's end.
std::vector<SeekFaultCase> SeekFaultCases()
{
    return {
        {"EntryEndSeekFails",
         Riff("AVI ", List("exif", Chunk("emdl", Z("One")) + Chunk("JUNK", Fill(3000)) + Chunk("ecor", Z("Two"))) +
                          List("INFO", Chunk("INAM", Z("Next")))),
         12 + 12 + 12 + 8 + 3000,
         {R"(186 "One")", R"(187 "Next")"},
         {R"(186 "One")", R"(210 "Two")", R"(187 "Next")"}},
    };
}

class ExifSeekFault : public testing::TestWithParam<SeekFaultCase> {};

TEST_P(ExifSeekFault, FailedSeekAsTheListPrescribes)
{
    ExpectSeekFault(DirectEntryPoints(), GetParam(), VW_FILE_ID_WAVE);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExifSeekFault, testing::ValuesIn(SeekFaultCases()), CaseName());

std::vector<HandlerStatusCase> StatusCases()
{
    return {
        {"EntryEndSeekFails",
         ExifFile(Chunk("eucm", kUnicode + kHi) + Chunk("JUNK", Fill(3000)) + Chunk("ecor", Z("Two"))),
         ParseExifList,
         {kToUnicode, R"(168 "Hi")", kToDefault, R"(210 "Two")"},
         Lines{kToUnicode, R"(168 "Hi")", kToDefault},
         VW_FILE_ID_AVI},
    };
}

class ExifStatus : public testing::TestWithParam<HandlerStatusCase> {};

TEST_P(ExifStatus, StatusOfTheHandler) { ExpectHandlerStatus(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, ExifStatus, testing::ValuesIn(StatusCases()), CaseName());

} // namespace
} // namespace riffmeta::test
