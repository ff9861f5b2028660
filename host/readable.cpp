// The readable and error renderings of a FileResult.
#include "readable.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "decimal.h"
#include "property_names.h"
#include "streams.h"
#include "utf8.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::host {
namespace {

// The bytes kept as they are without a further look: printable ASCII but
// the backslash, which is escaped.
constexpr std::array<bool, 256> kPrintableAscii = [] {
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte < 0x7F; ++byte) plain[byte] = byte != '\\';
    return plain;
}();

// The length of the run of such bytes at the start of `text`: eight at a
// time while whole words are plain (the has-zero-byte test, as the JSON
// escaper uses it: a control byte, a backslash, DEL or any byte at or above
// 0x80 leaves a high bit), then one at a time.
size_t PrintableRun(std::string_view text)
{
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighs = 0x8080808080808080u;
    size_t run = 0;
    for (; run + 8 <= text.size(); run += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + run, sizeof word);
        const uint64_t control = word - kOnes * 0x20;
        const uint64_t backslash = (word ^ (kOnes * '\\')) - kOnes;
        const uint64_t del = (word ^ (kOnes * 0x7F)) - kOnes;
        if ((((control | backslash | del) & ~word) | word) & kHighs) break;
    }
    while (run < text.size() && kPrintableAscii[static_cast<unsigned char>(text[run])]) ++run;
    return run;
}

void AppendHexByte(std::string& out, unsigned value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[(value >> 4) & 0xF];
    out += kDigits[value & 0xF];
}

// The characters that act on a terminal's layout instead of showing: C1
// controls, the bidirectional controls, which reorder what follows them
// (a name can be made to read backwards), and the line and paragraph
// separators, which some terminals break lines at.
bool IsHiddenControl(uint32_t code)
{
    return (code >= 0x80 && code < 0xA0) || code == 0x061C || code == 0x200E || code == 0x200F ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// \u{9B}, \u{202E}: the code in hexadecimal.
void AppendCodeEscape(std::string& out, uint32_t code)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char digits[8];
    size_t count = 0;
    do {
        digits[count++] = kDigits[code & 0xF];
        code >>= 4;
    } while (code != 0);
    if (count < 2) digits[count++] = '0';
    out += "\\u{";
    while (count != 0) out += digits[--count];
    out += '}';
}

template <class Integer>
void AppendNumber(std::string& out, Integer value)
{
    char text[24];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, static_cast<size_t>(end - text));
}

// The field name: "title", or "title@id3" for a name that an earlier row
// has (property_names.h).
void AppendName(std::string& out, uint32_t number)
{
    const PropertyNameRow* row = PropertyRow(number);
    if (row == nullptr) {
        out += "property ";
        AppendNumber(out, number);
    } else {
        out += FieldName(*row);
    }
}

void AppendValue(std::string& out, const Property& property)
{
    if (property.kind == PropertyKind::Number) {
        AppendNumber(out, property.value);
        return;
    }
    if (property.kind == PropertyKind::Decimal) {
        AppendDecimal(out, property.decimal);
        return;
    }
    AppendPrintable(out, property.text);
    if (property.charSet != SO_CHARSET_DEFAULT) {
        std::string_view set = CharSetName(property.charSet);
        out += "  [";
        if (set.empty()) {
            AppendNumber(out, property.charSet);
        } else {
            out += set;
        }
        out += "]";
    }
    if (property.clipped) out += "  [clipped]";
    if (property.cut) out += "  [cut]";
}

} // namespace

std::string Printable(std::string_view text)
{
    std::string out;
    AppendPrintable(out, text);
    return out;
}

void AppendPrintable(std::string& out, std::string_view text)
{
    while (!text.empty()) {
        // Most texts are mostly printable ASCII: such a run goes in at once.
        const size_t run = PrintableRun(text);
        if (run != 0) {
            out.append(text.data(), run);
            text.remove_prefix(run);
            continue;
        }
        Utf8Sequence sequence = ScanUtf8(text.data(), text.size());
        if (!sequence.valid) { // escaped a byte at a time
            AppendHexByte(out, static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
            continue;
        }
        const size_t length = sequence.length;
        unsigned char lead = static_cast<unsigned char>(text[0]);
        if (length == 1 && (lead < 0x20 || lead == 0x7F || lead == '\\')) {
            if (lead == '\n') {
                out += "\\n";
            } else if (lead == '\t') {
                out += "\\t";
            } else if (lead == '\\') {
                out += "\\\\";
            } else {
                AppendHexByte(out, lead);
            }
        } else if ((lead == 0xC2 || lead == 0xD8 || lead == 0xE2) && IsHiddenControl(DecodeUtf8(text.data(), length))) {
            // (C1 starts with C2, U+061C with D8, the rest with E2.)
            AppendCodeEscape(out, DecodeUtf8(text.data(), length));
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
}

std::string FormatReadable(const FileResult& result)
{
    std::string out;
    AppendReadable(out, result);
    return out;
}

void AppendReadable(std::string& out, const FileResult& result)
{
    AppendPrintable(out, result.path);
    out += '\n';
    const Identification& id = *result.identification;
    std::string_view key = FileTypeKey(id.fileType);
    out += "  type: ";
    if (result.typeName.empty()) {
        out += key;
    } else {
        AppendPrintable(out, result.typeName);
    }
    out += " (";
    out += key;
    out += ", ";
    AppendNumber(out, id.fileType);
    out += ")\n  size: ";
    AppendNumber(out, id.fileSize);
    out += " bytes\n";
    if (id.streamed) {
        out += "  truncated: form size 0xFFFFFFFF (written as a stream); file has ";
        AppendNumber(out, id.fileSize);
        out += " bytes\n";
    } else if (id.truncated) {
        out += "  truncated: form declares ";
        AppendNumber(out, id.declaredSize);
        out += " bytes, file has ";
        AppendNumber(out, id.fileSize);
        out += "\n";
    }
    // A stream's properties sit under a "stream N:" line of their own.
    uint32_t shownStream = 0;
    for (const Property& property : result.properties) {
        const PropertyPlace& place = property.place;
        if (place.scope == PropertyScope::Stream) {
            if (place.stream != shownStream) {
                shownStream = place.stream;
                out += "  stream ";
                AppendNumber(out, place.stream);
                out += ":\n";
            }
            out += "    ";
        } else {
            out += "  ";
        }
        AppendName(out, property.number);
        out += ": ";
        AppendValue(out, property);
        out += '\n';
    }
    if (result.propertiesDropped != 0) {
        out += "  properties dropped: ";
        AppendNumber(out, result.propertiesDropped);
        out += " (past the bound of ";
        AppendNumber(out, kMaxProperties);
        out += " properties or ";
        AppendNumber(out, kMaxTextBytes >> 20);
        out += " MiB of text a file)\n";
    }
    if (!result.incomplete.empty()) {
        out += "  incomplete (";
        out += result.incompleteKind;
        out += "): ";
        AppendPrintable(out, result.incomplete);
        out += '\n';
    }
    for (const std::string& note : result.notes) {
        out += "  note: ";
        AppendPrintable(out, note);
        out += '\n';
    }
    out += '\n';
}

std::string FormatError(const FileResult& result)
{
    return "riffmeta: " + Printable(result.path) + ": " + Printable(result.error) + "\n";
}

} // namespace riffmeta::host
