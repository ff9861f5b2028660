// Identification from the first 12 bytes: the two forms, sizes, and what
// is refused.

#include <gtest/gtest.h>

#include "host_test_util.h"
#include "identify.h"
#include "riff_builder.h"

namespace riffmeta::host::test {
namespace {

using namespace riffmeta::test; // the RIFF builder

TEST(Identify, FormsAndSizesFromTheFirstTwelveBytes)
{
    struct Case {
        std::string head;
        uint64_t fileSize;
        int16_t fileType;
        bool truncated;
    } cases[] = {
        {"RIFF" + Le32(4) + "WAVE", 12, VW_FILE_ID_WAVE, false},
        {"RIFF" + Le32(100) + "AVI ", 108, VW_FILE_ID_AVI, false},
        {"RIFF" + Le32(100) + "AVI ", 200, VW_FILE_ID_AVI, false},         // data after the form
        {"RIFF" + Le32(100) + "WAVE", 107, VW_FILE_ID_WAVE, true},         // one byte short
        {"RIFF" + Le32(0xFFFFFFFF) + "WAVE", 3000, VW_FILE_ID_WAVE, true}, // written as a stream
    };
    for (const Case& c : cases) {
        auto bytes = reinterpret_cast<const uint8_t*>(c.head.data());
        Result<Identification> id = Identify({bytes, c.head.size()}, c.fileSize);
        ASSERT_TRUE(id) << c.head;
        EXPECT_EQ(id.value().fileType, c.fileType) << c.head;
        EXPECT_EQ(id.value().truncated, c.truncated) << c.head;
        EXPECT_EQ(id.value().declaredSize, 8 + uint64_t{id.value().formSize});
    }
}

// With the module's option 113, RIFX, RF64 and BW64 WAVE forms are WAVE:
// RIFX's size big-endian, RF64's from a ds64 chunk first in the head when the
// stored one is 0xFFFFFFFF. Without it they are refused (below).
TEST(Identify, ExtendedFormsAreWave)
{
    const std::string ds64 = "ds64" + Le32(28) + Le64(0x140000000ull);
    struct Case {
        std::string head;
        uint64_t fileSize;
        std::string_view container;
        uint64_t declaredSize;
        bool truncated;
    } cases[] = {
        {"RIFF" + Le32(4) + "WAVE", 12, "RIFF", 12, false},
        {"RIFX" + Be32(100) + "WAVE", 108, "RIFX", 108, false},
        {"RIFX" + Be32(100) + "WAVE", 50, "RIFX", 108, true},
        {"RF64" + Le32(0xFFFFFFFF) + "WAVE" + ds64, 0x140000008ull, "RF64", 0x140000008ull, false},
        {"BW64" + Le32(0xFFFFFFFF) + "WAVE" + ds64, 0x140000000ull, "BW64", 0x140000008ull, true},
        // Sizes that the writer filled in are taken as they stand.
        {"RF64" + Le32(100) + "WAVE" + ds64, 108, "RF64", 108, false},
        // No ds64 in the head, or one too short for its form size: nothing
        // says how long the form is, as of a form written to a pipe.
        {"RF64" + Le32(0xFFFFFFFF) + "WAVE" + "fmt " + Le32(16) + Le64(1), 3000, "RF64", 0x100000007ull, true},
        {"RF64" + Le32(0xFFFFFFFF) + "WAVE" + "ds64" + Le32(4) + Le64(100), 3000, "RF64", 0x100000007ull, true},
        {"RF64" + Le32(0xFFFFFFFF) + "WAVE", 3000, "RF64", 0x100000007ull, true},
    };
    for (const Case& c : cases) {
        auto bytes = reinterpret_cast<const uint8_t*>(c.head.data());
        Result<Identification> id = Identify({bytes, c.head.size()}, c.fileSize, true);
        ASSERT_TRUE(id) << c.head;
        EXPECT_EQ(id.value().fileType, VW_FILE_ID_WAVE) << c.head;
        EXPECT_EQ(id.value().container, c.container) << c.head;
        EXPECT_EQ(id.value().declaredSize, c.declaredSize) << c.head;
        EXPECT_EQ(id.value().truncated, c.truncated) << c.head;
    }
    // Another form of theirs stays refused, as without the option.
    for (const std::string& head : {"RIFX" + Be32(4) + "AVI ", "RF64" + Le32(4) + "AVI "}) {
        auto bytes = reinterpret_cast<const uint8_t*>(head.data());
        EXPECT_FALSE(Identify({bytes, head.size()}, 12, true)) << head;
    }
}

TEST(Identify, EveryOtherStartHasAReasonAndAKind)
{
    struct Case {
        std::string head;
        std::string_view kind;
        std::string reason;
    } cases[] = {
        {"", "empty", "empty file"},
        {"RIFF" + Le32(4) + "WAV", "short", "too short for a RIFF header: 11 bytes"},
        {"RI", "short", "too short for a RIFF header: 2 bytes"},
        {"RF64" + Le32(0xFFFFFFFF), "short", "too short for a RIFF header: 8 bytes"},
        {"hello", "not_riff", "not a RIFF file"},
        {"RF64" + Le32(0xFFFFFFFF) + "WAVE", "rf64", "RF64 (64-bit WAVE) is not read"},
        {"RIFX" + std::string("\0\0\0\x04", 4) + "WAVE", "rifx", "big-endian RIFX is not read"},
        {"RIFF" + Le32(4) + "WEBP", "other_riff", "RIFF form 'WEBP' is neither WAVE nor AVI"},
        {"RIFF" + Le32(4) + "AVIX", "other_riff", "RIFF form 'AVIX' is neither WAVE nor AVI"},
        {"RIFF" + Le32(4) + "wave", "other_riff", "RIFF form 'wave' is neither WAVE nor AVI"},
        // A form type is shown with its unprintable bytes escaped.
        {"RIFF" + Le32(4) + std::string("\0\x1b'\\", 4), "other_riff",
         "RIFF form '\\x00\\x1B\\x27\\x5C' is neither WAVE nor AVI"},
        {"\x89PNG\r\n\x1a\n\0\0\0\x0d", "not_riff", "not a RIFF file"},
        {"riff" + Le32(4) + "WAVE", "not_riff", "not a RIFF file"},
    };
    for (const Case& c : cases) {
        auto bytes = reinterpret_cast<const uint8_t*>(c.head.data());
        Result<Identification> id = Identify({bytes, c.head.size()}, c.head.size());
        ASSERT_FALSE(id) << c.reason;
        EXPECT_EQ(id.error().kind, c.kind) << c.reason;
        EXPECT_TRUE(IsFormKind(id.error().kind)) << c.reason;
        EXPECT_EQ(id.reason(), c.reason);
    }
}

} // namespace
} // namespace riffmeta::host::test
