// Decimal values as text.
#include "decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace riffmeta::host {

// Spells a double by taking its shortest scientific form apart into sign, digits and exponent,
// then laying the digits out again as an integral value, a fraction or an exponent form, whichever
// the decimal point's position selects. The text is appended to what `out` already holds.
void AppendDecimal(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The shortest round-trip digits and the exponent, from the scientific
    // form "-d.ddde+XX".
    char scientific[40];
    const char* end = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific).ptr;
    const char* p = scientific;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    char digits[24];
    int count = 0;
    for (; p != end && *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    int exponent = 0; // value = d.ddd * 10^exponent
    // from_chars accepts a minus but no plus, so a '+' is skipped first.
    if (p != end) std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    const int point = exponent + 1;        // digits before the decimal point
    // 1200 arrives as 1.2e+03: two digits, point 4, so two zeros are added. Zero has one digit and
    // point 1, giving 0.0.
    if (count <= point && point <= 15) {   // an integral value: 1200.0
        out.append(digits, count);
        out.append(static_cast<size_t>(point - count), '0');
        out += ".0";
    } else if (0 < point && point <= 15) { // 12.5
        out.append(digits, point);
        out += '.';
        out.append(digits + point, count - point);
    } else if (-4 < point && point <= 0) { // 0.00125
        // 0.0001 has point -3 and gets three zeros here; 0.00001 has point -4 and takes the
        // exponent form.
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out.append(digits, count);
    } else { // 1.25e-07, 1e+20
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits + 1, count - 1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    }
}

} // namespace riffmeta::host
