// Field names and their parsing.
#include "fields.h"

#include <charconv>

#include "property_names.h"

namespace riffmeta::host {
namespace {

// Translates between property numbers and the names the tool prints, in both directions. FieldName
// and ColumnName spell a number, and FieldFilter::Parse reads the same spellings back through
// NumberOfName, so a column name copied from the output works as a field. Parse stops at the first
// bad entry and returns an Error, and a filter exists only once the entire list has passed.
constexpr std::string_view kUnknownPrefix = "property_";
constexpr std::string_view kStreamPrefix = "stream";

template <class Integer>
bool ParseWhole(std::string_view text, Integer& out)
{
    // This also refuses "0" itself, so "stream0.channels" fails and a stream of 0 stays free to
    // mean every scope.
    if (text.empty() || text[0] == '0') return false; // no leading zeros: one spelling per field
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The end check refuses trailing characters such as "2x"; a number too large for Integer comes
    // back as an error from from_chars.
    return error == std::errc{} && end == text.data() + text.size();
}

// With the base set only, the names of the extended and derived rows are
// not known: no such property can come.
bool Known(const PropertyNameRow& row, bool extended) { return extended || IsBaseProperty(row.number); }

bool NumberOfName(std::string_view name, bool extended, uint32_t& number)
{
    if (const PropertyNameRow* row = RowOfFieldName(name); row != nullptr && Known(*row, extended)) {
        number = row->number;
        return true;
    }
    // The property_N form is accepted only for a number without a name of its own, so one property
    // cannot be listed under two spellings.
    if (name.starts_with(kUnknownPrefix)) {
        return ParseWhole(name.substr(kUnknownPrefix.size()), number) && PropertyName(number).empty();
    }
    return false;
}

std::string KnownNames(bool extended)
{
    std::string names;
    for (const PropertyNameRow& row : PropertyNames()) {
        if (!Known(row, extended)) continue;
        if (!names.empty()) names += ", ";
        names += FieldName(row);
    }
    return names;
}

} // namespace

std::string FieldName(uint32_t number)
{
    if (const PropertyNameRow* row = PropertyRow(number)) return std::string(FieldName(*row));
    return std::string(kUnknownPrefix) + std::to_string(number);
}

std::string ColumnName(uint32_t number, PropertyPlace place)
{
    if (place.scope != PropertyScope::Stream) return FieldName(number);
    return std::string(kStreamPrefix) + std::to_string(place.stream) + "." + FieldName(number);
}

Result<FieldFilter> FieldFilter::Parse(std::string_view list, bool extended)
{
    FieldFilter filter;
    if (list.empty()) return Error{"--fields needs a list of property names"};
    for (;;) {
        size_t comma = list.find(',');
        std::string_view text = list.substr(0, comma);
        Field field;
        field.text = std::string(text);
        std::string_view name = text;
        // "stream2.channels" gives stream 2 and name "channels". Without a dot, a text that starts
        // with "stream" is looked up as a plain name.
        if (size_t dot = text.find('.'); dot != std::string_view::npos && text.starts_with(kStreamPrefix)) {
            if (!ParseWhole(text.substr(kStreamPrefix.size(), dot - kStreamPrefix.size()), field.stream))
                return Error{"--fields: '" + field.text + "' is not streamN.name"};
            name = text.substr(dot + 1);
        }
        if (text.empty()) return Error{"--fields: an empty name in the list"};
        if (!NumberOfName(name, extended, field.number))
            return Error{"--fields: unknown property '" + std::string(name) + "' (known: " + KnownNames(extended) +
                         ")"};
        if (field.stream != 0 && !IsStreamProperty(field.number))
            return Error{"--fields: '" + std::string(name) + "' is not a stream's property"};
        for (const Field& earlier : filter.fields_)
            if (earlier.text == field.text) return Error{"--fields: '" + field.text + "' is given twice"};
        filter.fields_.push_back(std::move(field));
        if (comma == std::string_view::npos) break;
        // After a trailing comma the list is empty but the loop runs once more, so "title," is
        // refused for its empty name.
        list.remove_prefix(comma + 1);
    }
    return filter;
}

bool FieldFilter::Keeps(uint32_t number, PropertyPlace place) const
{
    for (const Field& field : fields_)
        if (field.Matches(number, place)) return true;
    return false;
}

} // namespace riffmeta::host
