// The stable names of the property numbers.

#include <gtest/gtest.h>

#include <set>

#include "host_test_util.h"
#include "property_names.h"

namespace riffmeta::host::test {
namespace {

TEST(PropertyNames, AllThirtyThreeNumbersAreNamedOnce)
{
    std::set<uint32_t> numbers = {165, 168, 170, 171, 172, 178, 180, 186, 187, 193, 196, 198, 203, 204, 207, 208, 209,
                                  210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225};
    std::set<std::string_view> names;
    for (uint32_t number : numbers) {
        std::string_view name = PropertyName(number);
        EXPECT_FALSE(name.empty()) << number;
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    EXPECT_EQ(PropertyNames().size(), numbers.size());
    EXPECT_EQ(PropertyName(187), "title");
    EXPECT_EQ(PropertyName(165), "artist");
    EXPECT_EQ(PropertyName(168), "comments");
    EXPECT_EQ(PropertyName(224), "channels");
    EXPECT_EQ(PropertyName(225), "sample_rate");
    EXPECT_EQ(PropertyName(203), "frame_width");
    EXPECT_EQ(PropertyName(204), "frame_height");
    EXPECT_EQ(PropertyName(172), "stream_name");
    for (uint32_t unknown : {0u, 164u, 166u, 226u, 0xFFFFFFFFu}) EXPECT_TRUE(PropertyName(unknown).empty()) << unknown;
}

} // namespace
} // namespace riffmeta::host::test
