// The two emission sequences, call by call: a numeric property's 19 calls
// with its field number, a text property's tags around its characters, and a
// whole WAVE file of two numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "direct_entry_points.h"
#include "foundation_support.h"
#include "output/emit.h"
#include "riff_builder.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::test {
namespace {

using Lines = std::vector<std::string>;

// Distinct made-up addresses that are only compared, so a user value lost or swapped on its way to
// a routine shows in the recorded call. A test whose routines dereference user1 has to replace
// them first.
void* const kUser1 = reinterpret_cast<void*>(0x51);
void* const kUser2 = reinterpret_cast<void*>(0x52);

// The calls of one numeric property as FormatCall shows them.
Lines NumberCalls(uint32_t property, uint32_t value, uint32_t field)
{
    auto hex = [](uint32_t v) {
        char text[12];
        std::snprintf(text, sizeof text, "%X", v);
        return std::string(text);
    };
    // Two opening calls, 13 fills and 4 closing calls make the 19. The link and the data come
    // after the field's end but still inside the property's tag. A sample rate of 44100 in field 1
    // shows its property as E1, its field as 1 and its value as AC44.
    Lines lines = {"TagBegin(A0010004, " + hex(property) + ", 1 [" + hex(property) + "])",
                   "TagBegin(A0100000, " + hex(field) + ", 0)"};
    for (int i = 0; i < 13; ++i) lines.push_back("FillChar(101)");
    lines.push_back("TagEnd(A0100000, " + hex(field) + ")");
    lines.push_back("FieldLink(2, 0, " + hex(field) + ")");
    lines.push_back("FieldData(1, 0 [" + hex(value) + "] [0] [0])");
    lines.push_back("TagEnd(A0010004, " + hex(property) + ")");
    return lines;
}

// Lets a test call the Put functions directly and read the outcome from host.calls. Members are
// destroyed in reverse order, so the block goes before the host it records into; keep host
// declared ahead of proc.
class Emission : public ::testing::Test {
protected:
    Emission()
    {
        proc.Record(host);
        VwSetUser(kUser1, kUser2, proc.get());
    }
    void ExpectUserValues() const { ExpectUserValues(host.calls); }
    static void ExpectUserValues(const std::vector<SoCall>& calls)
    {
        for (const SoCall& call : calls) {
            EXPECT_EQ(call.user1, kUser1) << FormatCall(call);
            EXPECT_EQ(call.user2, kUser2) << FormatCall(call);
        }
    }
    BufferOption option;
    RecordingHost host;
    PreparedProc proc;
};

TEST_F(Emission, NumberPropertyIsNineteenCallsAroundOneField)
{
    struct Case {
        uint32_t property;
        uint32_t value;
        uint32_t counter;
        uint32_t counterAfter;
    };
    // The counter is set by hand for each row, so no row depends on the one before it. 0xFFFFFF10
    // is -240 as a signed number and has to reach FieldData as FFFFFF10. The last row still uses
    // field FFFFFFFF and only then leaves the counter at 0.
    const Case cases[] = {
        {SO_PROPERTY_SAMPLE_RATE, 44100, 0, 1},
        {SO_PROPERTY_CHANNELS, 2, 7, 8},
        {SO_PROPERTY_FRAME_HEIGHT, 0xFFFFFF10, 41, 42}, // a negative height, all 32 bits kept
        {SO_PROPERTY_FRAME_WIDTH, 0, 0xFFFFFFFF, 0},    // the counter wraps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        host.calls.clear();
        proc->fieldCounter = c.counter;
        PutNumberProperty(c.property, c.value, proc.get());
        EXPECT_EQ(FormatCalls(host.calls), NumberCalls(c.property, c.value, c.counter));
        EXPECT_EQ(proc->fieldCounter, c.counterAfter);
        ExpectUserValues();
    }
}

TEST_F(Emission, SuccessiveNumbersTakeSuccessiveFields)
{
    PutNumberProperty(SO_PROPERTY_FRAME_WIDTH, 320, proc.get());
    PutNumberProperty(SO_PROPERTY_FRAME_HEIGHT, 240, proc.get());
    Lines expected = NumberCalls(SO_PROPERTY_FRAME_WIDTH, 320, 0);
    Lines second = NumberCalls(SO_PROPERTY_FRAME_HEIGHT, 240, 1);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(FormatCalls(host.calls), expected);
}

// Routines that look at the block's state while the sequence runs, through
// the first user value.
std::vector<std::string> seen;
// Records only the field's end; the property's tag closes later through the same routine and would
// add a second entry.
void StateAtTagEnd(uint32_t code, uint32_t, void* user1, void*)
{
    if (code == SO_TAG_FIELD)
        seen.push_back("TagEnd " + std::to_string(GetState(static_cast<FilterProc*>(user1)).fieldCounter));
}
// Notes both the field number passed in and the counter at that moment, since the two differ by
// one here.
void StateAtFieldLink(uint32_t, uintptr_t, uint32_t field, void* user1, void*)
{
    seen.push_back("FieldLink " + std::to_string(field) + " " +
                   std::to_string(GetState(static_cast<FilterProc*>(user1)).fieldCounter));
}

TEST_F(Emission, CounterAdvancesBetweenTheFieldsEndAndTheLink)
{
    // The list outlives the test, so entries left by an earlier run in the same process would
    // break the comparison.
    seen.clear();
    VwSetUser(proc.get(), nullptr, proc.get());
    // The inner static_cast makes the compiler check the function's signature; the
    // reinterpret_cast alone would accept a function of any type.
    VwSetSoRtn(SO_ROUTINE_TAG_END, reinterpret_cast<SoRoutine>(static_cast<SoTagEndFn>(StateAtTagEnd)), proc.get());
    VwSetSoRtn(SO_ROUTINE_FIELD_LINK, reinterpret_cast<SoRoutine>(static_cast<SoFieldLinkFn>(StateAtFieldLink)),
               proc.get());
    proc->fieldCounter = 3;
    PutNumberProperty(SO_PROPERTY_CHANNELS, 1, proc.get());
    // Advancing the counter after the link would give "FieldLink 3 3", and advancing it before the
    // field's end "TagEnd 4".
    EXPECT_EQ(seen, (std::vector<std::string>{"TagEnd 3", "FieldLink 3 4"}));
}

// Routines that keep the address of each property's tag cell and read it
// again when the property closes.
struct CellWatch {
    // Used as a stack: a property's begin pushes its cell's address and the matching end pops it.
    // These are bare pointers, so a cell has to stay alive until its tag closes.
    std::vector<const uint32_t*> open;
    std::vector<std::string> seenAtEnd;
};
void WatchTagBegin(uint32_t code, uint32_t, const void* data, void* user1, void*)
{
    if (code == SO_TAG_PROPERTY) static_cast<CellWatch*>(user1)->open.push_back(static_cast<const uint32_t*>(data));
}
void WatchTagEnd(uint32_t code, uint32_t id, void* user1, void*)
{
    if (code != SO_TAG_PROPERTY) return;
    auto* watch = static_cast<CellWatch*>(user1);
    const uint32_t* cell = watch->open.back();
    watch->open.pop_back();
    // Reads through the address kept since the begin, so a cell overwritten in the meantime shows
    // a number that differs from the id.
    watch->seenAtEnd.push_back(std::to_string(id) + ":" + std::to_string(*cell));
}

TEST_F(Emission, TagCellHoldsThePropertyNumberUntilItsTagCloses)
{
    CellWatch watch;
    VwSetUser(&watch, nullptr, proc.get());
    VwSetSoRtn(SO_ROUTINE_TAG_BEGIN, reinterpret_cast<SoRoutine>(static_cast<SoTagBeginFn>(WatchTagBegin)), proc.get());
    VwSetSoRtn(SO_ROUTINE_TAG_END, reinterpret_cast<SoRoutine>(static_cast<SoTagEndFn>(WatchTagEnd)), proc.get());
    MemoryIo io("text");
    OwnedReader reader(io);
    proc->stream = reader.get();
    // Covers the three ways to emit a property: a text taken from the stream, a number, and a text
    // sent character by character. The last one uses the caller's own PropertyTag, which has to
    // live until PutTextEnd.
    PutTextProperty(SO_PROPERTY_ARTIST, 4, 4, proc.get());
    PutNumberProperty(SO_PROPERTY_SAMPLE_RATE, 8000, proc.get());
    PropertyTag tag;
    PutTextBegin(&tag, SO_PROPERTY_COMMENTS, proc.get());
    PutTextChar('x', proc.get());
    PutTextEnd(&tag, proc.get());
    // The reader is destroyed at the end of this body, before the fixture's block, so the block
    // must not keep its address.
    proc->stream = nullptr;
    EXPECT_EQ(watch.seenAtEnd, (std::vector<std::string>{"165:165", "225:225", "168:168"}));
}

struct TextCase {
    const char* name;
    std::string file;
    uint32_t byteCount;
    std::vector<uint64_t> codes; // the SoTextChar calls
};

TEST_F(Emission, TextPropertyStreamsItsBytesBetweenItsTags)
{
    // Texts with zero bytes are built with an explicit length, because a string made from the bare
    // literal would stop at the first zero.
    const TextCase cases[] = {
        {"zero bytes are dropped wherever they stand", std::string("ab\0c\0", 5), 5, {0x61, 0x62, 0x63}},
        {"size 0", "abc", 0, {}},
        {"zero bytes only", std::string(3, '\0'), 3, {}},
        {"0xE9 goes untranslated", "\xE9", 1, {0xE9}},
        {"every other byte value is sent", "\x01\x7F\x80\xFF", 4, {0x01, 0x7F, 0x80, 0xFF}},
        {"only the given count is read", "abcdef", 2, {0x61, 0x62}},
        {"the text ends at the end of the file", "abc", 10, {0x61, 0x62, 0x63}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        MemoryIo io(c.file);
        OwnedReader reader(io);
        proc->stream = reader.get();
        PutTextProperty(SO_PROPERTY_TITLE, c.byteCount, c.byteCount, proc.get());
        proc->stream = nullptr;

        // BB is 187, the title's number. Both tags are expected even when nothing goes out between
        // them, as with size 0.
        Lines expected = {"TagBegin(A0010004, BB, 1 [BB])"};
        for (uint64_t code : c.codes) {
            char line[32];
            // Codes are expected unsigned: the byte 0xE9 has to show as E9, where a sign-extended
            // char would give FFE9 in 16 bits.
            std::snprintf(line, sizeof line, "TextChar(%llX)", static_cast<unsigned long long>(code));
            expected.push_back(line);
        }
        expected.push_back("TagEnd(A0010004, BB)");
        EXPECT_EQ(FormatCalls(host.calls), expected);
        ExpectUserValues();
        EXPECT_EQ(proc->fieldCounter, 0u); // texts use no field number
        // The count is read and no more; past the end the loop stops at once.
        bool pastEnd = c.byteCount > c.file.size();
        // The attempt that meets the end of the file moves the position by one as well: "abc" with
        // a count of 10 leaves the reader at 4, not at 3 or 10.
        EXPECT_EQ(BufTell(reader.get()), pastEnd ? c.file.size() + 1 : c.byteCount);
        if (pastEnd) {
            EXPECT_EQ(io.Count(IoOp::Read), 2);
        }
    }
}

TEST_F(Emission, TextCharactersAreSentUnlessZero)
{
    PropertyTag tag;
    PutTextBegin(&tag, SO_PROPERTY_COMMENTS, proc.get());
    // These characters come from the caller, so no stream is set. The zeros in the middle and at
    // the end drop out, which leaves three calls for five codes; 0xFFFF is an ordinary code here,
    // not an end mark.
    for (uint16_t code : {uint16_t{0x3042}, uint16_t{0}, uint16_t{0xFFFF}, uint16_t{0x00E9}, uint16_t{0}})
        PutTextChar(code, proc.get());
    PutTextEnd(&tag, proc.get());
    EXPECT_EQ(FormatCalls(host.calls), (Lines{"TagBegin(A0010004, A8, 1 [A8])", "TextChar(3042)", "TextChar(FFFF)",
                                              "TextChar(E9)", "TagEnd(A0010004, A8)"}));
    ExpectUserValues();
}

TEST_F(Emission, WaveWithOnlyAFormatChunkIsThirtyEightCallsAfterTheOpeningTwo)
{
    MemoryIo io(Riff("WAVE", Chunk("fmt ", Fmt(2, 44100))));
    // The session has a block and a host of its own, so the fixture's stay idle and the user
    // values have to be set again on the session's block.
    DocumentSession doc(DirectEntryPoints(), io);
    VwSetUser(kUser1, kUser2, doc.proc());
    ASSERT_EQ(doc.Open(), VW_OK);
    doc.host.calls.clear();
    doc.Section();

    Lines expected = {"SectionKind(9, 0, 0)", "CharSet(80101)"};
    Lines channels = NumberCalls(SO_PROPERTY_CHANNELS, 2, 0);
    Lines rate = NumberCalls(SO_PROPERTY_SAMPLE_RATE, 44100, 1);
    expected.insert(expected.end(), channels.begin(), channels.end());
    expected.insert(expected.end(), rate.begin(), rate.end());
    // Checks the expected list itself: 2 calls and two numbers of 19 calls each make 40.
    ASSERT_EQ(expected.size(), 2u + 38u);
    EXPECT_EQ(FormatCalls(doc.host.calls), expected);
    ExpectUserValues(doc.host.calls);
    EXPECT_EQ(GetState(doc.proc()), (SavedState{0, 2}));
    doc.Close();
}

// What a host routine sees of the reader while a character goes out.
struct CharacterSeen {
    uint16_t code;
    uint32_t position; // BufTell during the call
};

void VW_CALL RecordCharacterAndPosition(uint16_t code, void* user1, void*)
{
    // The test stores the block as the first user value and its list as the second, so this one
    // pointer leads to both the reader and the place to record.
    auto* proc = static_cast<FilterProc*>(user1);
    static_cast<std::vector<CharacterSeen>*>(proc->userData2)->push_back({code, BufTell(proc->stream)});
}

// Buffered bytes go out as one run; a text straddling refills goes out the
// same: each character while the reader stands just past its byte.
TEST(EmissionAcrossRefills, EachCharacterGoesOutWithTheReaderJustPastItsByte)
{
    BufferOption option;
    // Seventeen bytes, as the second literal's length of 7 takes in its closing zero. The text is
    // bytes 2 to 14, from 'a' to 'i', with zeros at 4, 8, 9 and 13, so 13 bytes give nine
    // characters.
    const std::string file = std::string("xyab\0cd", 7) + std::string("e\0\0fgh", 7) + "ijk";
    const uint32_t textStart = 2;
    const uint32_t byteCount = 13;
    // Even the largest capacity, 9, is smaller than the 13 bytes of text, so one buffer can never
    // hold the whole text.
    for (uint32_t capacity = 1; capacity <= 9; ++capacity) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        PreparedProc proc;
        std::vector<CharacterSeen> seen;
        VwSetSoRtn(SO_ROUTINE_TEXT_CHAR,
                   reinterpret_cast<SoRoutine>(static_cast<SoTextCharFn>(RecordCharacterAndPosition)), proc.get());
        VwSetUser(proc.get(), &seen, proc.get());
        MemoryIo io(file);
        OwnedReader reader(io);
        reader->capacity = capacity;
        proc->stream = reader.get();
        // These two reads bring the reader to textStart with bytes possibly left in the buffer, so
        // the text need not begin at a fresh fill.
        ASSERT_EQ(BufGetByte(reader.get()), 'x');
        ASSERT_EQ(BufGetByte(reader.get()), 'y');
        PutTextProperty(SO_PROPERTY_TITLE, byteCount, byteCount, proc.get());
        std::vector<uint32_t> expectedPositions;
        std::string expectedCodes;
        // Derived from the file alone, without the reader. Dropped zeros still count in the
        // positions: 'b' at index 3 expects 4, and 'c' at index 5, after a zero, expects 6.
        for (uint32_t i = textStart; i < textStart + byteCount; ++i) {
            if (file[i] == '\0') continue;
            expectedCodes.push_back(file[i]);
            expectedPositions.push_back(i + 1);
        }
        std::string codes;
        std::vector<uint32_t> positions;
        for (const CharacterSeen& c : seen) {
            codes.push_back(static_cast<char>(c.code));
            positions.push_back(c.position);
        }
        EXPECT_EQ(codes, expectedCodes);
        EXPECT_EQ(positions, expectedPositions);
        EXPECT_EQ(BufTell(reader.get()), textStart + byteCount);
        EXPECT_EQ(BufGetByte(reader.get()), file[textStart + byteCount]); // and no byte more was taken
        proc->stream = nullptr;
    }
}

} // namespace
} // namespace riffmeta::test
