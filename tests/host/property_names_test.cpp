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
    const std::regex enumerator(R"re(\bSO_PROPERTY_([A-Z0-9_]+) = (0x[0-9A-Fa-f]+|\d+)u?\b)re");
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
    ASSERT_GT(module.size(), 42u) << RIFFMETA_SO_ROUTINES_HEADER; // the list was found
    for (const auto& [number, name] : module) {
        if (number == SO_PROPERTY_TEXT_CUT) {
            EXPECT_EQ(PropertyRow(number), nullptr) << "the cut marker is its text's flag, no property";
            continue;
        }
        // Every base number has its row, by its spelling; an extended one,
        // once its row is added, by its spelling or by the spelling without
        // its source's prefix (SO_PROPERTY_ID3_TITLE: "title", source
        // "id3", beside INFO's "title").
        const PropertyNameRow* row = PropertyRow(number);
        if (number >= SO_PROPERTY_EXTENDED_FIRST && row == nullptr) continue;
        ASSERT_NE(row, nullptr) << name;
        EXPECT_TRUE(row->name == name || std::string(row->source) + "_" + std::string(row->name) == name)
            << number << ": " << row->name << " for " << name;
    }
    std::set<std::string_view> fields;
    for (const PropertyNameRow& row : PropertyNames()) {
        const bool derived = row.number >= kDerivedFirst && row.number <= kDerivedLast;
        EXPECT_TRUE(derived || module.count(row.number)) << row.number << " is no SO_PROPERTY_ number";
        EXPECT_EQ(derived, row.source == kDerived) << row.name;
        EXPECT_FALSE(row.source.empty()) << row.name;
        EXPECT_TRUE(fields.insert(FieldName(row)).second) << FieldName(row);
        EXPECT_EQ(PropertyRow(row.number), &row);
        EXPECT_EQ(RowOfFieldName(FieldName(row)), &row);
    }
    for (uint32_t unknown : {0u, 164u, 166u, 226u, SO_PROPERTY_EXTENDED_FIRST - 1, uint32_t{SO_PROPERTY_TEXT_CUT},
                             SO_PROPERTY_EXTENDED_LAST + 1, kDerivedFirst, 0xFFFFFFFFu})
        EXPECT_EQ(PropertyRow(unknown), nullptr) << unknown;
    EXPECT_EQ(RowOfFieldName("title@info"), nullptr); // only a name taken before gets its source
}

TEST(PropertyNames, NumbersAndStreamsAreTheModulesNumericAndStreamProperties)
{
    // What the module emits with PutNumberProperty, and what describes a
    // stream of an AVI file (its strn, strf and avih).
    const std::set<uint32_t> baseIntegers = {SO_PROPERTY_FRAME_WIDTH, SO_PROPERTY_FRAME_HEIGHT, SO_PROPERTY_CHANNELS,
                                             SO_PROPERTY_SAMPLE_RATE};
    for (const PropertyNameRow& row : PropertyNames()) {
        if (!IsBaseProperty(row.number)) continue;
        EXPECT_EQ(row.value == PropertyValue::kInteger, baseIntegers.count(row.number) == 1) << row.name;
        EXPECT_EQ(IsStreamProperty(row.number), baseIntegers.count(row.number) == 1 || row.number == SO_PROPERTY_STREAM_NAME)
            << row.name;
    }
    // The WAVE form's fields describe the file: a WAVE has no streams.
    for (uint32_t number = SO_PROPERTY_FORMAT_TAG; number <= SO_PROPERTY_FACT_SAMPLES; ++number) {
        ASSERT_NE(PropertyRow(number), nullptr) << number;
        EXPECT_EQ(PropertyRow(number)->value, PropertyValue::kInteger) << number;
        EXPECT_FALSE(IsStreamProperty(number)) << number;
    }
    EXPECT_FALSE(IsStreamProperty(SO_PROPERTY_TEXT_CUT));
}

// The sources of the base rows: INFO's entries, Exif's, the format's, the
// AVI header list's (168 serves INFO's comments and Exif's user comment).
TEST(PropertyNames, BaseRowsSayWhereTheyComeFrom)
{
    const std::map<uint32_t, std::string_view> sources = {
        {SO_PROPERTY_TITLE, kFromInfo},      {SO_PROPERTY_COMMENTS, kFromInfo},   {SO_PROPERTY_MAKER, kFromExif},
        {SO_PROPERTY_MODEL, kFromExif},      {SO_PROPERTY_MAKER_NOTE, kFromExif}, {SO_PROPERTY_RECORDING_TIME, kFromExif},
        {SO_PROPERTY_RELATED_IMAGE, kFromExif}, {SO_PROPERTY_CHANNELS, kFromFmt}, {SO_PROPERTY_SAMPLE_RATE, kFromFmt},
        {SO_PROPERTY_FRAME_WIDTH, kFromAvi}, {SO_PROPERTY_STREAM_NAME, kFromAvi}, {SO_PROPERTY_TECHNICIAN, kFromInfo},
        {SO_PROPERTY_DATA_SIZE, kFromData},  {SO_PROPERTY_FACT_SAMPLES, kFromFact},
    };
    for (const auto& [number, source] : sources) {
        ASSERT_NE(PropertyRow(number), nullptr) << number;
        EXPECT_EQ(PropertyRow(number)->source, source) << number;
    }
}

} // namespace
} // namespace riffmeta::host::test
