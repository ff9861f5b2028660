// --fields: which properties the output keeps, named as the tool names them.
// A field is a property name ("title", "sample_rate"), which keeps that
// property wherever it occurs, or a stream's property ("stream2.channels"),
// which keeps it in that stream only. The same names are --csv's columns.
#ifndef RIFFMETA_HOST_FIELDS_H
#define RIFFMETA_HOST_FIELDS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "streams.h"

namespace riffmeta::host {

// The tool's name for a property number: its row's field name ("title", or
// "title@id3" for a name an earlier row has), or "property_N" for a number
// the host does not know.
std::string FieldName(uint32_t number);

// The column a property has in --csv: its name, or "streamN.name" for a
// stream's property.
std::string ColumnName(uint32_t number, PropertyPlace place);

struct Field {
    std::string text;    // as given, the CSV column of the field
    uint32_t number = 0; // the property number it names
    uint32_t stream = 0; // 0: in every scope; N: in stream N only

    bool Matches(uint32_t property, PropertyPlace place) const
    {
        return property == number && (stream == 0 || (place.scope == PropertyScope::Stream && place.stream == stream));
    }
};

class FieldFilter {
public:
    // Parses "a,b,c". Refuses an empty list, an empty field, a name the host
    // does not know (the message lists the known ones) and a field twice.
    // Without `extended` (--base-properties) only the base set's names are
    // known.
    static Result<FieldFilter> Parse(std::string_view list, bool extended = true);

    const std::vector<Field>& fields() const { return fields_; }
    // Whether any field matches the property.
    bool Keeps(uint32_t number, PropertyPlace place) const;

private:
    std::vector<Field> fields_;
};

} // namespace riffmeta::host

#endif
