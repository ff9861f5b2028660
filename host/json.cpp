// The JSON serializer: a writer of nlohmann-json's layout into a local
// block, its escaper and the object of a FileResult.
#include "json.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "decimal.h"
#include "property_names.h"
#include "utf8.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::host {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

// Bytes that JSON strings carry as they are: printable ASCII but the quote
// and the backslash (DEL included, as nlohmann-json keeps it). A string of
// only these needs no escaping, the common case.
constexpr std::array<bool, 256> kJsonPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte <= 0x7F; ++byte) plain[byte] = byte != '"' && byte != '\\';
    return plain;
}();

// Eight bytes at a time, with the has-zero-byte test (x - 0x01…) & ~x & 0x80…,
// exact as an answer for the whole word: a byte below 0x20, a quote or a
// backslash leaves a high bit in the test, and so does any byte at or above
// 0x80 (which also voids the ~word mask, but such a word fails either way).
bool JsonPlain(std::string_view text)
{
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighs = 0x8080808080808080u;
    auto plainWord = [](const char* at) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        const uint64_t control = word - kOnes * 0x20;
        const uint64_t quote = (word ^ (kOnes * '"')) - kOnes;
        const uint64_t backslash = (word ^ (kOnes * '\\')) - kOnes;
        return ((((control | quote | backslash) & ~word) | word) & kHighs) == 0;
    };
    const char* p = text.data();
    size_t left = text.size();
    if (left < 8) {
        for (; left > 0; ++p, --left)
            if (!kJsonPlainBytes[static_cast<unsigned char>(*p)]) return false;
        return true;
    }
    for (; left >= 8; p += 8, left -= 8)
        if (!plainWord(p)) return false;
    // The last bytes as the text's last eight, some of them checked twice.
    return left == 0 || plainWord(text.data() + text.size() - 8);
}

// Writes JSON in nlohmann-json's layout: compact with indent -1, else one
// member or element a line, "[]" for an empty array. Small pieces gather in
// a local block that goes into the output with one append when full.
class JsonWriter {
public:
    // The last block reaches `out` at Finish, not in the destructor, which
    // must not throw: a writer left by an exception (an exhausted heap) is
    // only forgotten.
    JsonWriter(std::string& out, int indent) : out_(out), indent_(indent) {}
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void Open(char bracket)
    {
        Put(bracket);
        ++depth_;
        first_ = true;
    }
    void Close(char bracket)
    {
        --depth_;
        if (!first_) NewLine();
        Put(bracket);
        first_ = false;
    }
    // `member` is a key as it stands after an earlier member, comma and
    // colon included: `,"path":`. Keys are plain ASCII literals. Inline, and
    // each of the two lengths a constant, so that a key is copied by a few
    // moves: a call would cost as much as the key.
    template <size_t N>
    __attribute__((always_inline)) void Key(const char (&member)[N])
    {
        constexpr size_t kLength = N - 1; // without the literal's NUL
        if (indent_ < 0) {
            if (first_) {
                Put(std::string_view(member + 1, kLength - 1));
            } else {
                Put(std::string_view(member, kLength));
            }
            first_ = false;
            return;
        }
        Next();
        Put(std::string_view(member + 1, kLength - 1));
        Put(' ');
    }
    void Element() { Next(); }
    void Finish() { Flush(); }
    // A piece of JSON whose layout the caller has written out already.
    __attribute__((always_inline)) void Raw(std::string_view json) { Put(json); }

    void String(std::string_view text)
    {
        Put('"');
        if (JsonPlain(text)) {
            Put(text);
        } else {
            Escaped(text);
        }
        Put('"');
    }
    // A text known to need no escaping: the names of the tables.
    __attribute__((always_inline)) void PlainString(std::string_view text)
    {
        Put('"');
        Put(text);
        Put('"');
    }
    template <class Integer>
    void Number(Integer value)
    {
        if (sizeof block_ - used_ < kNumberBytes) Flush();
        used_ = static_cast<size_t>(std::to_chars(block_ + used_, block_ + sizeof block_, value).ptr - block_);
    }
    void Decimal(double value)
    {
        std::string text;
        AppendDecimal(text, value);
        Put(text);
    }
    void Bool(bool value) { Put(value ? std::string_view("true") : std::string_view("false")); }
    void Null() { Put(std::string_view("null")); }

private:
    static constexpr size_t kNumberBytes = 24; // any 64-bit integer

    // Rare (paths and texts beyond printable ASCII): kept out of line so
    // that the common calls stay small enough to inline.
    __attribute__((noinline)) void Escaped(std::string_view text)
    {
        static constexpr char kDigits[] = "0123456789abcdef";
        size_t i = 0;
        while (i < text.size()) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (kJsonPlainBytes[byte]) { // a run of bytes as they are
                size_t end = i + 1;
                while (end < text.size() && kJsonPlainBytes[static_cast<unsigned char>(text[end])]) ++end;
                Put(text.substr(i, end - i));
                i = end;
                continue;
            }
            if (byte < 0x80) {
                switch (byte) {
                case '"': Put(std::string_view("\\\"")); break;
                case '\\': Put(std::string_view("\\\\")); break;
                case '\b': Put(std::string_view("\\b")); break;
                case '\f': Put(std::string_view("\\f")); break;
                case '\n': Put(std::string_view("\\n")); break;
                case '\r': Put(std::string_view("\\r")); break;
                case '\t': Put(std::string_view("\\t")); break;
                default: {
                    const char escape[] = {'\\', 'u', '0', '0', kDigits[byte >> 4], kDigits[byte & 0xF]};
                    Put(std::string_view(escape, sizeof escape));
                }
                }
                ++i;
                continue;
            }
            const Utf8Sequence sequence = ScanUtf8(text.data() + i, text.size() - i);
            Put(sequence.valid ? text.substr(i, sequence.length) : kReplacement);
            i += sequence.length;
        }
    }

    void Next()
    {
        if (!first_) Put(',');
        first_ = false;
        NewLine();
    }
    void NewLine()
    {
        if (indent_ < 0) return;
        Put('\n');
        for (int i = depth_ * indent_; i > 0; --i) Put(' ');
    }
    void Put(char c)
    {
        if (used_ == sizeof block_) Flush();
        block_[used_++] = c;
    }
    // Called for every piece: inline, with the full block out of line.
    __attribute__((always_inline)) void Put(std::string_view text)
    {
        if (text.size() > sizeof block_ - used_) {
            PutPastTheBlock(text);
            return;
        }
        std::memcpy(block_ + used_, text.data(), text.size());
        used_ += text.size();
    }
    __attribute__((noinline)) void PutPastTheBlock(std::string_view text)
    {
        Flush();
        if (text.size() > sizeof block_) {
            out_.append(text);
            return;
        }
        std::memcpy(block_, text.data(), text.size());
        used_ = text.size();
    }
    void Flush()
    {
        out_.append(block_, used_);
        used_ = 0;
    }

    std::string& out_;
    int indent_;
    int depth_ = 0;
    bool first_ = true;
    size_t used_ = 0;
    char block_[1024];
};

// A text's members after its value, in the order of the schema.
void AppendTextDetails(JsonWriter& json, const Property& property)
{
    json.Key(",\"charset\":");
    std::string_view set = CharSetName(property.charSet);
    if (set.empty()) {
        json.Number(property.charSet);
    } else {
        json.PlainString(set);
    }
    json.Key(",\"encoding\":");
    json.PlainString(property.encoding);
    json.Key(",\"lossy\":");
    json.Bool(property.lossy);
    json.Key(",\"clipped\":");
    json.Bool(property.clipped);
    json.Key(",\"cut\":");
    json.Bool(property.cut);
}

// A property's value: an integer, a decimal number, or a text with its
// members after it, in the order of the schema.
void AppendValue(JsonWriter& json, const Property& property)
{
    switch (property.kind) {
    case PropertyKind::Number: json.Number(property.value); break;
    case PropertyKind::Decimal: json.Decimal(property.decimal); break;
    case PropertyKind::Text:
        json.String(property.text);
        AppendTextDetails(json, property);
        break;
    }
}

// The fixed pieces of a property object in one layout (compact, or the
// array's indented elements), made at compile time: for a named number
// everything up to the value (`{"number":187,"name":"title","value":`,
// with its "source" or without), and the members after it in the common
// cases. Most of each object is then a few copies.
struct Piece {
    char text[160];
    size_t size;

    constexpr void Append(std::string_view piece)
    {
        for (char c : piece) text[size++] = c; // past the end fails the compilation
    }
    std::string_view view() const { return {text, size}; }
};

constexpr size_t kRows = std::size(kPropertyNames);

struct PropertyLayout {
    std::array<Piece, kRows> starts;            // by row (RowIndex), without the source
    std::array<Piece, kRows> startsWithSource;  // by row, with the source
    Piece plainText;                            // a valid UTF-8 text in the default set, whole
    Piece fileScope;                            // the scope and stream, and the object's end
    Piece mainHeaderScope;
    Piece streamScope; // up to the stream's number
    Piece end;         // after the stream's number
};

// `newline`: what stands before each member; `colon`: between a key and
// its value; `end`: what closes the object.
constexpr PropertyLayout MakeLayout(std::string_view newline, std::string_view colon, std::string_view end)
{
    PropertyLayout layout{};
    auto member = [&](Piece& piece, std::string_view key) {
        piece.Append(newline);
        piece.Append("\"");
        piece.Append(key);
        piece.Append("\"");
        piece.Append(colon);
    };
    for (size_t i = 0; i < kRows; ++i) {
        const PropertyNameRow& row = kPropertyNames[i];
        for (bool withSource : {false, true}) {
            Piece& start = withSource ? layout.startsWithSource[i] : layout.starts[i];
            char digits[10];
            size_t count = 0;
            for (uint32_t n = row.number; n != 0 || count == 0; n /= 10)
                digits[count++] = static_cast<char>('0' + n % 10);
            start.Append("{");
            member(start, "number");
            while (count > 0) start.Append(std::string_view(&digits[--count], 1));
            start.Append(",");
            member(start, "name");
            start.Append("\"");
            start.Append(row.name);
            start.Append("\",");
            if (withSource) {
                member(start, "source");
                start.Append("\"");
                start.Append(row.source);
                start.Append("\",");
            }
            member(start, "value");
        }
    }
    const std::pair<std::string_view, std::string_view> details[] = {
        {"charset", "\"default\""}, {"encoding", "\"UTF-8\""}, {"lossy", "false"}, {"clipped", "false"}, {"cut", "false"}};
    for (const auto& [key, value] : details) {
        layout.plainText.Append(",");
        member(layout.plainText, key);
        layout.plainText.Append(value);
    }
    auto scope = [&](Piece& piece, std::string_view name, bool stream) {
        piece.Append(",");
        member(piece, "scope");
        piece.Append(name);
        piece.Append(",");
        member(piece, "stream");
        if (!stream) {
            piece.Append("null");
            piece.Append(end);
        }
    };
    scope(layout.fileScope, "\"file\"", false);
    scope(layout.mainHeaderScope, "\"main_header\"", false);
    scope(layout.streamScope, "\"stream\"", true);
    layout.end.Append(end);
    return layout;
}

constexpr PropertyLayout kCompactLayout = MakeLayout("", ":", "}");
// The --json array's elements: a property's members stand at depth 3.
constexpr PropertyLayout kElementLayout = MakeLayout("\n      ", ": ", "\n    }");

// Whether a property with this row has every fixed piece of a layout.
bool FitsLayout(const PropertyNameRow* row, const Property& property)
{
    if (row == nullptr) return false;
    return property.kind != PropertyKind::Text || (property.charSet == SO_CHARSET_DEFAULT &&
                                                   property.encoding == "UTF-8" && !property.lossy &&
                                                   !property.clipped && !property.cut);
}

// A property that FitsLayout: its fixed pieces, with its value and its
// stream's number between.
void AppendLaidOutProperty(JsonWriter& json, const PropertyLayout& layout, const PropertyNameRow& row,
                           bool withSource, const Property& property)
{
    json.Raw((withSource ? layout.startsWithSource : layout.starts)[RowIndex(row)].view());
    if (property.kind == PropertyKind::Text) {
        json.String(property.text);
        json.Raw(layout.plainText.view());
    } else {
        AppendValue(json, property);
    }
    switch (property.place.scope) {
    case PropertyScope::File: json.Raw(layout.fileScope.view()); break;
    case PropertyScope::MainHeader: json.Raw(layout.mainHeaderScope.view()); break;
    case PropertyScope::Stream:
        json.Raw(layout.streamScope.view());
        json.Number(property.place.stream);
        json.Raw(layout.end.view());
        break;
    }
}

} // namespace

void AppendJsonString(std::string& out, std::string_view text)
{
    JsonWriter json(out, -1);
    json.String(text);
    json.Finish();
}

void AppendJson(std::string& out, const FileResult& result, int indent)
{
    JsonWriter json(out, indent);
    json.Open('{');
    json.Key(",\"path\":");
    json.String(result.path);
    if (!IsValidUtf8(result.path.data(), result.path.size())) {
        // "path" shows U+FFFD for the bytes it cannot hold; these are the
        // name's own bytes, to open it again.
        std::string hex;
        AppendHexBytes(hex, result.path);
        json.Key(",\"path_bytes\":");
        json.PlainString(hex);
    }
    json.Key(",\"ok\":");
    json.Bool(result.ok());
    json.Key(",\"error\":");
    if (result.ok()) {
        json.Null();
    } else {
        json.String(result.error);
    }
    json.Key(",\"error_kind\":");
    if (result.ok()) {
        json.Null();
    } else {
        json.String(result.errorKind);
    }
    if (!result.incomplete.empty()) { // only then: the records of whole reads are as they were
        json.Key(",\"incomplete\":");
        json.Open('{');
        json.Key(",\"kind\":");
        json.String(result.incompleteKind);
        json.Key(",\"reason\":");
        json.String(result.incomplete);
        json.Close('}');
    }
    const Identification* id = result.identification ? &*result.identification : nullptr;
    json.Key(",\"type\":");
    if (id) {
        json.PlainString(FileTypeKey(id->fileType));
    } else {
        json.Null();
    }
    json.Key(",\"file_type\":");
    if (id) {
        json.Number(id->fileType);
    } else {
        json.Null();
    }
    json.Key(",\"type_name\":");
    if (id && !result.typeName.empty()) {
        json.String(result.typeName);
    } else {
        json.Null();
    }
    json.Key(",\"size\":");
    if (id) {
        json.Number(id->fileSize);
    } else if (result.size) {
        json.Number(*result.size);
    } else {
        json.Null();
    }
    json.Key(",\"declared_size\":");
    if (id) {
        json.Number(id->declaredSize);
    } else {
        json.Null();
    }
    json.Key(",\"truncated\":");
    json.Bool(id && id->truncated);
    json.Key(",\"properties\":");
    json.Open('[');
    const PropertyLayout* layout = indent < 0 ? &kCompactLayout : indent == 2 ? &kElementLayout : nullptr;
    for (const Property& property : result.properties) {
        json.Element();
        const PropertyNameRow* row = PropertyRow(property.number);
        if (layout != nullptr && FitsLayout(row, property)) {
            AppendLaidOutProperty(json, *layout, *row, result.extended, property);
            continue;
        }
        json.Open('{');
        json.Key(",\"number\":");
        json.Number(property.number);
        json.Key(",\"name\":");
        if (row == nullptr) {
            json.Null();
        } else {
            json.PlainString(row->name);
        }
        if (result.extended) { // not with the base set: its records are as they were
            json.Key(",\"source\":");
            if (row == nullptr) {
                json.Null();
            } else {
                json.PlainString(row->source);
            }
        }
        json.Key(",\"value\":");
        AppendValue(json, property);
        json.Key(",\"scope\":");
        json.String(PropertyScopeKey(property.place.scope));
        json.Key(",\"stream\":");
        if (property.place.scope == PropertyScope::Stream) {
            json.Number(property.place.stream);
        } else {
            json.Null();
        }
        json.Close('}');
    }
    json.Close(']');
    json.Key(",\"properties_dropped\":");
    json.Number(result.propertiesDropped);
    json.Key(",\"notes\":");
    json.Open('[');
    for (const std::string& note : result.notes) {
        json.Element();
        json.String(note);
    }
    json.Close(']');
    json.Close('}');
    json.Finish();
}

} // namespace riffmeta::host
