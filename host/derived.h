// The fields the host works out from the module's raw values (with the
// extended set only): a codec's name from a format tag, a sample count, a
// duration. A derived field is its number and row in property_names.h (in a
// derived block, source "derived") and one row of kDerivedFields in
// derived.cpp, naming a short function of the values of one place (the
// file, the AVI main header, one stream).
#ifndef RIFFMETA_HOST_DERIVED_H
#define RIFFMETA_HOST_DERIVED_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "collector.h"
#include "identify.h"
#include "property_names.h"

namespace riffmeta::host {

// The values one place holds, the derived ones made before included: what
// a derived field's function reads. Each number's first value there.
class PlaceValues {
public:
    PlaceValues(std::span<const Property> properties, PropertyPlace place, const Identification& id)
        : properties_(properties), place_(place), id_(id)
    {
    }
    std::optional<uint64_t> Integer(uint32_t number) const;
    std::optional<double> Decimal(uint32_t number) const;
    std::optional<std::string_view> Text(uint32_t number) const;
    PropertyPlace place() const { return place_; }
    const Identification& identification() const { return id_; }

private:
    const Property* Find(uint32_t number, PropertyKind kind) const;
    std::span<const Property> properties_;
    PropertyPlace place_;
    const Identification& id_;
};

// A derived value: a property without its number and place, which the
// table's row gives.
Property DerivedInteger(uint64_t value);
Property DerivedDecimal(double value);
Property DerivedText(std::string text);

// One derived field: its number and its function, which gives nothing when
// the place lacks what it needs (or the values make no sense: a zero
// divisor).
struct DerivedField {
    uint32_t number;
    std::optional<Property> (*derive)(const PlaceValues& values);
};
std::span<const DerivedField> DerivedFields();

// The name of a WAVE format tag ("PCM", "IMA ADPCM"), or "0xNNNN" for one
// not in the table (documented in host/README.md).
std::string FormatTagName(uint32_t tag);

// A four-character code (first byte most significant) as its four
// characters ("MJPG", "DIB "), or "0xNNNNNNNN" when one is not printable
// ASCII.
std::string FourCcName(uint32_t code);
// An AVI video format's compression: "RGB", "RLE8", "RLE4", "BITFIELDS" for
// the numbered ones, else the code (FourCcName).
std::string VideoCompressionName(uint32_t code);
// An AVI stream type: "video", "audio", "text", "midi", else the code.
std::string StreamTypeName(uint32_t code);
// An IDIT text as "YYYY-MM-DD HH:MM:SS" when it is in the C library's form
// ("Fri May 17 13:45:10 2024") or Exif's ("2024:05:17 13:45:10"), else as
// it stands; without its line end either way. Empty for an empty text.
std::string RecordingDate(std::string_view text);

// Adds the derived fields to a read file's properties: each place's right
// after that place's last property, in the table's order. First a value
// stored in other units becomes the host's, in place: a Broadcast Wave
// loudness value (a signed 16-bit count of hundredths) its decimal. Past the bound of
// one file's properties (kMaxProperties) they are dropped and counted, as
// the module's are.
void AddDerivedProperties(const Identification& id, std::vector<Property>& properties, uint64_t& dropped);

} // namespace riffmeta::host

#endif
