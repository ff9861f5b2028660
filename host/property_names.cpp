// The name tables: property numbers and character sets.
#include "property_names.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace riffmeta::host {
namespace {

static_assert(std::size(kPropertyNames) == 33);

static_assert(std::is_sorted(std::begin(kPropertyNames), std::end(kPropertyNames),
                             [](const PropertyNameRow& a, const PropertyNameRow& b) { return a.number < b.number; }));

// The numbers span a few dozen values: one slot each, asked once a property.
constexpr uint32_t kFirstNumber = kPropertyNames[0].number;
constexpr uint32_t kLastNumber = kPropertyNames[std::size(kPropertyNames) - 1].number;
constexpr auto kNameByNumber = [] {
    std::array<std::string_view, kLastNumber - kFirstNumber + 1> names{};
    for (const PropertyNameRow& row : kPropertyNames) names[row.number - kFirstNumber] = row.name;
    return names;
}();

} // namespace

std::string_view PropertyName(uint32_t number)
{
    return number - kFirstNumber < kNameByNumber.size() ? kNameByNumber[number - kFirstNumber] : std::string_view{};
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
    return number == SO_PROPERTY_STREAM_NAME || number == SO_PROPERTY_FRAME_WIDTH ||
           number == SO_PROPERTY_FRAME_HEIGHT || number == SO_PROPERTY_CHANNELS || number == SO_PROPERTY_SAMPLE_RATE;
}

} // namespace riffmeta::host
