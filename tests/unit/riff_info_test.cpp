// LIST "INFO": the 23 known entries as text properties, and the entries
// that are stepped over, cut short or wrong in size.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "common/filter_proc.h"
#include "direct_entry_points.h"
#include "handler_cases.h"
#include "input/buf_stream.h"
#include "property_cases.h"
#include "riff/riff.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

Bytes InfoFile(const Bytes& entries) { return Riff("WAVE", List("INFO", entries)); }

struct KnownEntry {
    const char* id;
    int property;
};
const KnownEntry kKnown[] = {
    {"IARL", 211}, {"IART", 165}, {"ICMS", 212}, {"ICMT", 168}, {"ICOP", 170}, {"ICRD", 171},
    {"ICRP", 213}, {"IDIM", 214}, {"IDPI", 215}, {"IENG", 216}, {"IGNR", 178}, {"IKEY", 207},
    {"ILGT", 217}, {"IMED", 218}, {"INAM", 187}, {"IPLT", 219}, {"IPRD", 193}, {"ISBJ", 220},
    {"ISFT", 198}, {"ISHP", 221}, {"ISRC", 196}, {"ISRF", 222}, {"ITCH", 223},
};

TEST(InfoList, EveryKnownEntryHasItsProperty)
{
    Bytes entries;
    Lines expected;
    for (const KnownEntry& entry : kKnown) {
        entries += Chunk(entry.id, Z(std::string("text of ") + entry.id));
        expected.push_back(std::to_string(entry.property) + " \"text of " + entry.id + "\"");
    }
    EXPECT_EQ(RunDocument(DirectEntryPoints(), InfoFile(entries)).properties(), expected);
}

// Every id from "IAAA" to "IZZZ", each with its own text: only the known
// ones yield a property, however the lookup finds them.
TEST(InfoList, OfEveryUpperCaseIdOnlyTheKnownYieldAProperty)
{
    Bytes entries;
    Lines expected;
    std::string id = "I___";
    for (char a = 'A'; a <= 'Z'; ++a)
        for (char b = 'A'; b <= 'Z'; ++b)
            for (char c = 'A'; c <= 'Z'; ++c) {
                id[1] = a;
                id[2] = b;
                id[3] = c;
                entries += Chunk(id, id);
                for (const KnownEntry& entry : kKnown)
                    if (id == entry.id) expected.push_back(std::to_string(entry.property) + " \"" + id + "\"");
            }
    ASSERT_EQ(expected.size(), std::size(kKnown));
    EXPECT_EQ(RunDocument(DirectEntryPoints(), InfoFile(entries)).properties(), expected);
}

std::vector<PropertyCase> InfoCases()
{
    // The text of an entry that reaches past its list's end; at the list's
    // end (2 bytes into the text) stands a format chunk.
    const Bytes overhanging = "ab" + Chunk("fmt ", Fmt(1, 8000));
    const Bytes one = Chunk("INAM", Z("One"));
    const Bytes two = Chunk("IART", Z("Two"));
    const Bytes next = List("INFO", Chunk("INAM", Z("Next")));
    return {
        {"TitleWithItsZeroByte", InfoFile(Chunk("INAM", Z("Song"))), {R"(187 "Song")"}},
        {"PadByteNotRead",
         InfoFile(ChunkSized("INAM", 3, "Odd") + "X" + Chunk("IART", Z("Next"))),
         {R"(187 "Odd")", R"(165 "Next")"}},
        {"SizeZero", InfoFile(Chunk("INAM", "")), {R"(187 "")"}},
        {"OnlyZeroBytes", InfoFile(Chunk("INAM", Fill(4))), {R"(187 "")"}},
        {"ZeroBytesInsideDropped", InfoFile(Chunk("INAM", Bytes("ab\0c\0", 5))), {R"(187 "abc")"}},
        {"HighBytesUnchanged", InfoFile(Chunk("INAM", "\x80\xE9\xFF\x01")), {R"(187 "\x{80}\x{E9}\x{FF}\x{1}")"}},
        {"UnknownAndLowerCaseIdsSteppedOver",
         InfoFile(Chunk("inam", Z("lower")) + Chunk("IXYZ", Z("unknown")) + Chunk("INAM", Z("Known"))),
         {R"(187 "Known")"}},
        {"NestedListSteppedOver",
         InfoFile(List("INFO", Chunk("INAM", Z("Inner"))) + Chunk("IART", Z("Outer"))),
         {R"(165 "Outer")"}},
        {"SameIdTwice",
         InfoFile(Chunk("INAM", Z("First")) + Chunk("INAM", Z("Second"))),
         {R"(187 "First")", R"(187 "Second")"}},
        {"EmptyList", InfoFile(""), {}},
        {"ListPastTheFormsEndNotWalked", InfoFile(one) + next, {R"(187 "One")"}},
        {"TwoInfoListsInTheForm", Riff("WAVE", List("INFO", one) + next), {R"(187 "One")", R"(187 "Next")"}},
        // An entry reaching past the list's end is read up to the list's
        // end; the walk goes on there, where it finds the format chunk.
        {"EntryBeyondTheListsEnd",
         Riff("WAVE", ChunkSized("LIST", 4 + 8 + 2, "INFO" + Chunk("INAM", overhanging))),
         {R"(187 "ab")", "224 = 1", "225 = 8000"}},
        // Lists of one overreaching entry each: every text stops at its own
        // list's end, so no byte is sent twice (read on, each text would run
        // over all the lists after it).
        {"ManyListsOfOverreachingEntries",
         Riff("WAVE", ChunkSized("LIST", 4 + 8 + 4, "INFO" + ChunkSized("INAM", 0x10000000, "abcd")) +
                          ChunkSized("LIST", 4 + 8 + 4, "INFO" + ChunkSized("INAM", 0x10000000, "efgh")) +
                          ChunkSized("LIST", 4 + 8 + 4, "INFO" + ChunkSized("INAM", 0x10000000, "ijkl"))),
         {R"(187 "abcd")", R"(187 "efgh")", R"(187 "ijkl")"}},
        // Text ends at the first byte past the end of the file; the
        // property is still opened and closed.
        {"TextPastTheEndOfTheFile", InfoFile(ChunkSized("INAM", 100, "Cuts")), {R"(187 "Cuts")"}},
        {"HugeTextEndsAtTheEndOfTheFile",
         InfoFile(one + ChunkSized("IART", 0x7FFFFFFF, "abcd")),
         {R"(187 "One")", R"(165 "abcd")"}},
        {"TextWhollyPastTheEnd", InfoFile(one + two).substr(0, 12 + 12 + 12 + 8), {R"(187 "One")", R"(165 "")"}},
        // An entry whose end wraps ends its list with nothing for
        // it; the walk goes on at the list's end.
        {"SizeAllOnesEndsTheList",
         Riff("WAVE",
              List("INFO", one + ChunkSized("IART", 0xFFFFFFFF, Z("Two")) + Chunk("INAM", Z("Skipped"))) + next),
         {R"(187 "One")", R"(187 "Next")"}},
        {"EndAtTwoToThe32EndsTheList",
         Riff("WAVE",
              List("INFO", one + ChunkSized("IART", 0xFFFFFFFF - 44 + 1, Z("Two")) + Chunk("INAM", Z("Skipped"))) +
                  next),
         {R"(187 "One")", R"(187 "Next")"}},
        // An entry header not wholly in the file ends the list with
        // nothing for it (3 of its 4 size bytes are there).
        {"HeaderCutInItsSize", InfoFile(one + two).substr(0, 12 + 12 + 12 + 7), {R"(187 "One")"}},
        {"HeaderCutInItsId", InfoFile(one + two).substr(0, 12 + 12 + 12 + 2), {R"(187 "One")"}},
    };
}

class InfoListCases : public testing::TestWithParam<PropertyCase> {};

TEST_P(InfoListCases, YieldsTheEntries)
{
    EXPECT_EQ(RunDocument(DirectEntryPoints(), GetParam().file).properties(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, InfoListCases, testing::ValuesIn(InfoCases()), CaseName());

// A failed seek to an entry's end ends the list with -1; the walk goes on
// at the list's end.
std::vector<SeekFaultCase> SeekFaultCases()
{
    return {
        {"EntryEndSeekFails",
         Riff("WAVE", List("INFO", Chunk("INAM", Z("One")) + Chunk("JUNK", Fill(3000)) + Chunk("IART", Z("Two"))) +
                          List("INFO", Chunk("INAM", Z("Next")))),
         12 + 12 + 12 + 8 + 3000,
         {R"(187 "One")", R"(187 "Next")"},
         {R"(187 "One")", R"(165 "Two")", R"(187 "Next")"}},
    };
}

class InfoSeekFault : public testing::TestWithParam<SeekFaultCase> {};

TEST_P(InfoSeekFault, FailedSeekAsTheListPrescribes)
{
    ExpectSeekFault(DirectEntryPoints(), GetParam(), VW_FILE_ID_WAVE);
}

INSTANTIATE_TEST_SUITE_P(Cases, InfoSeekFault, testing::ValuesIn(SeekFaultCases()), CaseName());

std::vector<HandlerStatusCase> StatusCases()
{
    return {
        {"EntryEndSeekFails",
         InfoFile(Chunk("INAM", Z("One")) + Chunk("JUNK", Fill(3000)) + Chunk("IART", Z("Two"))),
         ParseInfoList,
         {R"(187 "One")", R"(165 "Two")"},
         Lines{R"(187 "One")"}},
        // A wrapped entry ends the list with 0, not as a failure.
        {"WrappedEntryEndsTheListWithZero",
         InfoFile(ChunkSized("INAM", 0xFFFFFFFF, "x")),
         ParseInfoList,
         {},
         std::nullopt},
    };
}

class InfoStatus : public testing::TestWithParam<HandlerStatusCase> {};

TEST_P(InfoStatus, StatusOfTheHandler) { ExpectHandlerStatus(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, InfoStatus, testing::ValuesIn(StatusCases()), CaseName());

} // namespace
} // namespace riffmeta::test
