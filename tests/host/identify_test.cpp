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
        int16_t fileType; // 0: refused
        bool truncated;
    } cases[] = {
        {"RIFF" + Le32(4) + "WAVE", 12, VW_FILE_ID_WAVE, false},
        {"RIFF" + Le32(100) + "AVI ", 108, VW_FILE_ID_AVI, false},
        {"RIFF" + Le32(100) + "AVI ", 200, VW_FILE_ID_AVI, false},         // data after the form
        {"RIFF" + Le32(100) + "WAVE", 107, VW_FILE_ID_WAVE, true},         // one byte short
        {"RIFF" + Le32(0xFFFFFFFF) + "WAVE", 3000, VW_FILE_ID_WAVE, true}, // written as a stream
        {"RF64" + Le32(0xFFFFFFFF) + "WAVE", 3000, 0, false},
        {"RIFX" + std::string("\0\0\0\x04", 4) + "WAVE", 12, 0, false},
        {"RIFF" + Le32(4) + "AVIX", 12, 0, false},
        {"RIFF" + Le32(4) + "wave", 12, 0, false},
        {"RIFF" + Le32(4) + "WAV", 11, 0, false},
        {"", 0, 0, false},
    };
    for (const Case& c : cases) {
        auto bytes = reinterpret_cast<const uint8_t*>(c.head.data());
        Result<Identification> id = Identify({bytes, c.head.size()}, c.fileSize);
        if (c.fileType == 0) {
            ASSERT_FALSE(id) << c.head;
            EXPECT_EQ(id.reason(), kNotRiffReason);
            continue;
        }
        ASSERT_TRUE(id) << c.head;
        EXPECT_EQ(id.value().fileType, c.fileType) << c.head;
        EXPECT_EQ(id.value().truncated, c.truncated) << c.head;
        EXPECT_EQ(id.value().declaredSize, 8 + uint64_t{id.value().formSize});
    }
}

} // namespace
} // namespace riffmeta::host::test
