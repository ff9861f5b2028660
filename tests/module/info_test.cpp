// VwGetInfo through the loaded module's table: the fixed answers, the file
// types, the build date and time, and the interface marker.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "loaded_module.h"

namespace riffmeta::test {
namespace {

using Buffer = std::vector<uint8_t>;

constexpr uint8_t kUntouched = 0xAA;

// Lays the values out in the host's own byte order, as the module writes them: {1700, 1701}
// becomes A4 06 A5 06 on a little-endian machine.
Buffer U16(std::initializer_list<uint16_t> values)
{
    Buffer out;
    for (uint16_t v : values) {
        uint8_t bytes[2];
        std::memcpy(bytes, &v, 2);
        out.insert(out.end(), bytes, bytes + 2);
    }
    return out;
}

Buffer U32(uint32_t v)
{
    Buffer out(4);
    std::memcpy(out.data(), &v, 4);
    return out;
}

struct Answer {
    int32_t result;
    Buffer buffer;
};

// Asks one query on a fresh 32-byte buffer of 0xAA. The longest answer checked here is the 12-byte
// date, so at least 20 bytes stay to show a write past the end.
Answer Ask(const LoadedModule& module, uint16_t query)
{
    Answer answer{0, Buffer(32, kUntouched)};
    answer.result = module.entryPoints().getInfo(answer.buffer.data(), query);
    return answer;
}

// The answer written at the start of the buffer, nothing after it.
void ExpectWritten(const Answer& answer, const Buffer& expected)
{
    EXPECT_EQ(answer.result, 1);
    EXPECT_EQ(Buffer(answer.buffer.begin(), answer.buffer.begin() + expected.size()), expected);
    for (size_t i = expected.size(); i < answer.buffer.size(); ++i) EXPECT_EQ(answer.buffer[i], kUntouched) << i;
}

// The width is checked along with the value: U16({0}) wants two zero bytes and 0xAA after them,
// U32(0) wants four. Queries 8 and 9 are left to the date test, since their text depends on when
// the module was built.
TEST(Info, FixedAnswers)
{
    LoadedModule module;
    const struct {
        uint16_t query;
        Buffer expected;
    } cases[] = {
        {1, U16({8})}, {2, U16({24})},         {3, U16({24})}, {4, U16({400})}, {5, U16({440})},
        {6, U16({2})}, {7, U16({1700, 1701})}, {10, U16({0})}, {11, U16({0})},  {12, U32(VW_INTERFACE_MARKER)},
        {13, U32(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("query " + std::to_string(c.query));
        ExpectWritten(Ask(module, c.query), c.expected);
    }
}

TEST(Info, OtherQueriesWriteNothing)
{
    LoadedModule module;
    // 0 and 14 border the answered range 1 to 13; the large values show that neither the top bit
    // nor the highest query number maps onto an answer.
    for (uint16_t query : {0, 14, 15, 112, 0x8000, 0xFFFF}) {
        Answer answer = Ask(module, query);
        EXPECT_EQ(answer.result, 0) << query;
        EXPECT_EQ(answer.buffer, Buffer(32, kUntouched)) << query;
    }
}

TEST(Info, BuildDateAndTime)
{
    LoadedModule module;
    Answer date = Ask(module, 8);
    ASSERT_EQ(date.result, 1);
    EXPECT_EQ(date.buffer[11], 0);
    for (size_t i = 12; i < date.buffer.size(); ++i) EXPECT_EQ(date.buffer[i], kUntouched) << i;
    // The length is given because the text is matched without its terminator, which is byte 11. A
    // day below 10 is padded with a space, as in "Jan  5", which keeps the text at 11 characters.
    std::string dateText(reinterpret_cast<const char*>(date.buffer.data()), 11);
    EXPECT_TRUE(std::regex_match(dateText, std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                      "( [1-9]|[12][0-9]|3[01]) [0-9]{4}")))
        << dateText;

    Answer time = Ask(module, 9);
    ASSERT_EQ(time.result, 1);
    EXPECT_EQ(time.buffer[8], 0);
    for (size_t i = 9; i < time.buffer.size(); ++i) EXPECT_EQ(time.buffer[i], kUntouched) << i;
    std::string timeText(reinterpret_cast<const char*>(time.buffer.data()), 8);
    EXPECT_TRUE(std::regex_match(timeText, std::regex("([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]"))) << timeText;

    // Fixed when the module was built: the same on every call.
    EXPECT_EQ(Ask(module, 8).buffer, date.buffer);
    EXPECT_EQ(Ask(module, 9).buffer, time.buffer);
}

TEST(Info, SameAnswerByNameAndThroughTheTable)
{
    LoadedModule module;
    auto byName = reinterpret_cast<VwGetInfoFn>(module.Symbol("VwGetInfo"));
    ASSERT_NE(byName, nullptr);
    // Runs one past the answered queries at both ends, so the unanswered case is compared too.
    for (uint16_t query = 0; query <= 14; ++query) {
        Buffer viaName(32, kUntouched);
        EXPECT_EQ(byName(viaName.data(), query), Ask(module, query).result);
        EXPECT_EQ(viaName, Ask(module, query).buffer) << query;
    }
}

} // namespace
} // namespace riffmeta::test
