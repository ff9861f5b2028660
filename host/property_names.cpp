// The name tables: property numbers, field names and character sets.
#include "property_names.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

namespace riffmeta::host {
namespace {

static_assert(std::is_sorted(std::begin(kPropertyNames), std::end(kPropertyNames),
                             [](const PropertyNameRow& a, const PropertyNameRow& b) { return a.number <= b.number; }),
              "kPropertyNames goes in number order, each number once");
static_assert(std::all_of(std::begin(kPropertyNames), std::end(kPropertyNames),
                          [](const PropertyNameRow& row) {
                              return !row.source.empty() && (row.number <= SO_PROPERTY_EXTENDED_LAST ||
                                                             (row.number >= kDerivedFirst && row.number <= kDerivedLast));
                          }),
              "every row has a source, and a number of the base, extended or derived range");

// Whether an earlier row has the same name: the later one's field name is
// then "name@source", and the two must differ in their source.
constexpr bool NameTakenBefore(size_t index)
{
    for (size_t i = 0; i < index; ++i)
        if (kPropertyNames[i].name == kPropertyNames[index].name) return true;
    return false;
}
static_assert([] {
    for (size_t i = 0; i < std::size(kPropertyNames); ++i)
        for (size_t j = 0; j < i; ++j)
            if (kPropertyNames[i].name == kPropertyNames[j].name && kPropertyNames[i].source == kPropertyNames[j].source)
                return false;
    return true;
}(), "a name given twice comes from two sources");

// The base numbers span a few dozen values: a slot each, for the one look-up
// every property makes.
struct BaseRows {
    static constexpr const PropertyNameRow* kEnd = std::find_if(
        std::begin(kPropertyNames), std::end(kPropertyNames),
        [](const PropertyNameRow& row) { return row.number >= SO_PROPERTY_EXTENDED_FIRST; });
    static constexpr uint32_t kLow = kPropertyNames[0].number;
    static constexpr uint32_t kSpan = kEnd[-1].number - kLow + 1;
    static_assert(kSpan <= 256, "the base numbers lie close together, one slot each");
    static constexpr std::array<const PropertyNameRow*, kSpan> kSlots = [] {
        std::array<const PropertyNameRow*, kSpan> slots{};
        for (const PropertyNameRow* row = std::begin(kPropertyNames); row != kEnd; ++row) slots[row->number - kLow] = row;
        return slots;
    }();
    // The rows' `stream`, by slot: asked once a property, so kept apart
    // from the rows and read without a pointer in between.
    static constexpr std::array<bool, kSpan> kStream = [] {
        std::array<bool, kSpan> stream{};
        for (const PropertyNameRow* row = std::begin(kPropertyNames); row != kEnd; ++row)
            stream[row->number - kLow] = row->stream;
        return stream;
    }();
};

// The extended and derived numbers lie in blocks far apart: found by a
// binary search of their few dozen rows.
const PropertyNameRow* FindAbove(uint32_t number)
{
    const PropertyNameRow* found = std::lower_bound(
        BaseRows::kEnd, std::end(kPropertyNames), number,
        [](const PropertyNameRow& row, uint32_t wanted) { return row.number < wanted; });
    return found != std::end(kPropertyNames) && found->number == number ? found : nullptr;
}

// "name" or "name@source", by row, made once.
const std::array<std::string, std::size(kPropertyNames)>& FieldNames()
{
    static const auto names = [] {
        std::array<std::string, std::size(kPropertyNames)> made;
        for (size_t i = 0; i < made.size(); ++i) {
            made[i] = std::string(kPropertyNames[i].name);
            if (NameTakenBefore(i)) made[i] += "@" + std::string(kPropertyNames[i].source);
        }
        return made;
    }();
    return names;
}

} // namespace

const PropertyNameRow* PropertyRow(uint32_t number)
{
    if (number < SO_PROPERTY_EXTENDED_FIRST)
        return number - BaseRows::kLow < BaseRows::kSpan ? BaseRows::kSlots[number - BaseRows::kLow] : nullptr;
    return FindAbove(number);
}

std::string_view PropertyName(uint32_t number)
{
    const PropertyNameRow* row = PropertyRow(number);
    return row != nullptr ? row->name : std::string_view{};
}

std::string_view FieldName(const PropertyNameRow& row) { return FieldNames()[RowIndex(row)]; }

const PropertyNameRow* RowOfFieldName(std::string_view field)
{
    const auto& names = FieldNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == field) return &kPropertyNames[i];
    return nullptr;
}

std::string_view CharSetName(uint32_t charSet)
{
    switch (charSet) {
    case SO_CHARSET_DEFAULT: return "default";
    case SO_CHARSET_JIS: return "jis";
    case SO_CHARSET_UNICODE: return "unicode";
    default: return {};
    }
}

bool IsStreamProperty(uint32_t number)
{
    if (number < SO_PROPERTY_EXTENDED_FIRST)
        return number - BaseRows::kLow < BaseRows::kSpan && BaseRows::kStream[number - BaseRows::kLow];
    const PropertyNameRow* row = FindAbove(number);
    return row != nullptr && row->stream;
}

} // namespace riffmeta::host
