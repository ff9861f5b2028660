// The stable names of the property numbers, held to the module's own list:
// every SO_PROPERTY_ enumerator of so_routines.h.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "property_names.h"

namespace riffmeta::host::test {
namespace {

// SO_PROPERTY_ enumerators by number, with the lower-case spelling of their
// suffix, as the module's header declares them.
std::map<uint32_t, std::string> ModuleProperties()
{
    std::ifstream header(RIFFMETA_SO_ROUTINES_HEADER);
    std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
    const std::regex enumerator(R"re(\bSO_PROPERTY_([A-Z_]+) = (0x[0-9A-Fa-f]+|\d+)u?\b)re");
    std::map<uint32_t, std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), enumerator); it != std::sregex_iterator(); ++it) {
        std::string name = (*it)[1];
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const uint32_t number = static_cast<uint32_t>(std::stoul((*it)[2], nullptr, 0));
        EXPECT_TRUE(found.emplace(number, name).second) << (*it)[0];
    }
    return found;
}

TEST(PropertyNames, EachModulePropertyHasItsNameAndEachNameAModuleNumber)
{
    const std::map<uint32_t, std::string> module = ModuleProperties();
    ASSERT_GT(module.size(), 33u) << RIFFMETA_SO_ROUTINES_HEADER; // the list was found
    for (const auto& [number, name] : module) {
        if (number >= SO_PROPERTY_EXTENDED_FIRST) {
            // Extended numbers the host takes as flags of other properties
            // (the cut marker) have no name; one that has is its spelling.
            if (!PropertyName(number).empty()) {
                EXPECT_EQ(PropertyName(number), name);
            }
            continue;
        }
        EXPECT_EQ(PropertyName(number), name) << number;
    }
    std::set<std::string_view> names;
    for (const PropertyNameRow& row : PropertyNames()) {
        EXPECT_TRUE(module.count(row.number)) << row.number << " is no SO_PROPERTY_ number";
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_EQ(PropertyRow(row.number), &row);
    }
    for (uint32_t unknown : {0u, 164u, 166u, 226u, SO_PROPERTY_EXTENDED_FIRST - 1, SO_PROPERTY_EXTENDED_LAST + 1,
                             0xFFFFFFFFu})
        EXPECT_EQ(PropertyRow(unknown), nullptr) << unknown;
}

TEST(PropertyNames, NumbersAndStreamsAreTheModulesNumericAndStreamProperties)
{
    // What the module emits with PutNumberProperty, and what describes a
    // stream of an AVI file (its strn, strf and avih).
    const std::set<uint32_t> integers = {SO_PROPERTY_FRAME_WIDTH, SO_PROPERTY_FRAME_HEIGHT, SO_PROPERTY_CHANNELS,
                                         SO_PROPERTY_SAMPLE_RATE};
    for (const PropertyNameRow& row : PropertyNames()) {
        EXPECT_EQ(row.value == PropertyValue::kInteger, integers.count(row.number) == 1) << row.name;
        EXPECT_EQ(IsStreamProperty(row.number), integers.count(row.number) == 1 || row.number == SO_PROPERTY_STREAM_NAME)
            << row.name;
    }
    EXPECT_FALSE(IsStreamProperty(SO_PROPERTY_TEXT_CUT));
}

} // namespace
} // namespace riffmeta::host::test
