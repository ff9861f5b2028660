// The name tables: property numbers and character sets.
#include "property_names.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace riffmeta::host {
namespace {

static_assert(std::is_sorted(std::begin(kPropertyNames), std::end(kPropertyNames),
                             [](const PropertyNameRow& a, const PropertyNameRow& b) { return a.number <= b.number; }),
              "kPropertyNames goes in number order, each number once");

// The rows of one range of numbers (the base ones, or the extended ones from
// SO_PROPERTY_EXTENDED_FIRST), each at its number's slot: the numbers of a
// range span a few dozen values, and a property asks once.
template <uint32_t kFrom, uint32_t kTo>
struct RowsByNumber {
    static constexpr auto Rows()
    {
        const PropertyNameRow* first = std::begin(kPropertyNames);
        while (first != std::end(kPropertyNames) && first->number < kFrom) ++first;
        const PropertyNameRow* last = first;
        while (last != std::end(kPropertyNames) && last->number <= kTo) ++last;
        return std::pair{first, last};
    }
    static constexpr uint32_t kLow = Rows().first == Rows().second ? kFrom : Rows().first->number;
    static constexpr uint32_t kSpan = Rows().first == Rows().second ? 0 : Rows().second[-1].number - kLow + 1;
    static_assert(kSpan <= 256, "a range's numbers lie close together, one slot each");
    static constexpr std::array<const PropertyNameRow*, kSpan> kSlots = [] {
        std::array<const PropertyNameRow*, kSpan> slots{};
        for (const PropertyNameRow* row = Rows().first; row != Rows().second; ++row) slots[row->number - kLow] = row;
        return slots;
    }();
    // The rows' `stream`, by slot: asked once a property, so kept apart
    // from the rows and read without a pointer in between.
    static constexpr std::array<bool, kSpan> kStream = [] {
        std::array<bool, kSpan> stream{};
        for (const PropertyNameRow* row = Rows().first; row != Rows().second; ++row)
            stream[row->number - kLow] = row->stream;
        return stream;
    }();
    static bool IsStream(uint32_t number) { return number - kLow < kSpan && kStream[number - kLow]; }
    static const PropertyNameRow* Find(uint32_t number)
    {
        return number - kLow < kSpan ? kSlots[number - kLow] : nullptr;
    }
};
using BaseRows = RowsByNumber<0, SO_PROPERTY_EXTENDED_FIRST - 1>;
using ExtendedRows = RowsByNumber<SO_PROPERTY_EXTENDED_FIRST, SO_PROPERTY_EXTENDED_LAST>;
static_assert(std::end(kPropertyNames)[-1].number <= SO_PROPERTY_EXTENDED_LAST);

} // namespace

const PropertyNameRow* PropertyRow(uint32_t number)
{
    return number < SO_PROPERTY_EXTENDED_FIRST ? BaseRows::Find(number) : ExtendedRows::Find(number);
}

std::string_view PropertyName(uint32_t number)
{
    const PropertyNameRow* row = PropertyRow(number);
    return row != nullptr ? row->name : std::string_view{};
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
    return number < SO_PROPERTY_EXTENDED_FIRST ? BaseRows::IsStream(number) : ExtendedRows::IsStream(number);
}

} // namespace riffmeta::host
