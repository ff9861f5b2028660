// The one spelling of a decimal value (a derived duration) in every output:
// the shortest digits that read back as the same double, laid out as
// nlohmann-json lays out a double (fixed from 1e-5 up to below 1e15, else
// with an exponent of at least two digits), and always with a decimal
// point or an exponent, so that JSON never shows it as an integer (2.0,
// not 2).
#ifndef RIFFMETA_HOST_DECIMAL_H
#define RIFFMETA_HOST_DECIMAL_H

#include <string>

namespace riffmeta::host {

// Not a number and the infinities have no JSON spelling: derived values are
// finite (derived.cpp never divides by 0), and these are written as null.
void AppendDecimal(std::string& out, double value);

} // namespace riffmeta::host

#endif
