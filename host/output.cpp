// Readable, JSON and trace renderings of a FileResult.
#include "output.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#include <riffmeta/riffmeta.h>

namespace riffmeta::host {
namespace {

// The length of the valid UTF-8 sequence at the start of `text`, 0 if none.
size_t Utf8SequenceLength(std::string_view text)
{
    // Reads the first byte unchecked, so the caller passes non-empty text; AppendPrintable's loop
    // condition sees to that. The cast keeps bytes from 0x80 up from turning negative where char
    // is signed.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    size_t length;
    uint32_t minimum;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start an overlong form of an ASCII
    // character; leads above 0xF4 would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid, and this check keeps the loop
    // below inside the view.
    if (text.size() < length) return 0;
    // The shift leaves just the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4. For E2 82 AC the code grows from 0x2 to 0x82 to 0x20AC.
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    // Well-formed bits can still be invalid: E0 80 80 decodes to 0, below the minimum 0x800; ED A0
    // 80 is the surrogate 0xD800; F4 90 80 80 is 0x110000.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Gives two upper-case digits for the low eight bits, so 0x1B becomes \x1B.
void AppendHexByte(std::string& out, unsigned value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[(value >> 4) & 0xF];
    out += kDigits[value & 0xF];
}

template <class Integer>
void AppendNumber(std::string& out, Integer value)
{
    // The longest 64-bit integer takes 20 characters, so to_chars cannot run out of room and its
    // error code needs no look. It writes no terminator, hence the append by length.
    char text[24];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, static_cast<size_t>(end - text));
}

// The properties that AppendReadable groups under a numbered stream in an AVI file. Frame width
// and height can also belong to the main header, which the caller has to tell apart.
bool IsStreamProperty(uint32_t number)
{
    return number == PropertyStreamName || number == PropertyFrameWidth || number == PropertyFrameHeight ||
           number == PropertyChannels || number == PropertySampleRate;
}

void AppendName(std::string& out, uint32_t number)
{
    std::string_view name = PropertyName(number);
    // A number without a known name is still shown, as "property N", so no property drops out of
    // the output.
    if (name.empty()) {
        out += "property ";
        AppendNumber(out, number);
    } else {
        out += name;
    }
}

void AppendValue(std::string& out, const Property& property)
{
    if (property.kind == PropertyKind::Number) {
        AppendNumber(out, property.value);
        return;
    }
    // Text goes through the escaping append; numbers do not need it. The character set follows
    // only when it is not the default, by name or else by number, and the cut mark comes last.
    AppendPrintable(out, property.text);
    if (property.charSet != CharSetDefault) {
        std::string_view set = CharSetName(property.charSet);
        out += "  [";
        if (set.empty()) {
            AppendNumber(out, property.charSet);
        } else {
            out += set;
        }
        out += "]";
    }
    if (property.clipped) out += "  [cut]";
}

// Bytes that JSON strings carry as they are: printable ASCII but the quote
// and the backslash. A string of only these needs no escaping; any other is
// escaped by nlohmann-json.
constexpr std::array<bool, 256> kJsonPlainBytes = [] {
    // Bytes from 0x80 up stay false, so all non-ASCII text takes the path through nlohmann-json,
    // which checks its UTF-8. DEL (0x7F) counts as plain because DumpJson does not ask for
    // ASCII-only output and the library then leaves it unescaped.
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte <= 0x7F; ++byte) plain[byte] = byte != '"' && byte != '\\';
    return plain;
}();

// An empty string is plain. The cast matters: a negative char would index before the table.
bool JsonPlain(std::string_view text)
{
    for (char c : text)
        if (!kJsonPlainBytes[static_cast<unsigned char>(c)]) return false;
    return true;
}

// Writes JSON in nlohmann-json's layout: compact with indent -1, else one
// member or element a line, "[]" for an empty array. Small pieces gather in
// a local block that goes into the output with one append when full.
class JsonWriter {
public:
    // Keeps a reference to the output, which must outlive the writer. Until the writer is
    // destroyed, the tail of the JSON may still sit in the block, so nobody else may append to the
    // output meanwhile.
    JsonWriter(std::string& out, int indent) : out_(out), indent_(indent) {}
    ~JsonWriter() { Flush(); }
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void Open(char bracket)
    {
        Put(bracket);
        ++depth_;
        // The new container has no members yet, so its first one gets no comma.
        first_ = true;
    }
    void Close(char bracket)
    {
        --depth_;
        // If first_ is still set, the container stayed empty and the brackets close up as "[]"
        // without a line break.
        if (!first_) NewLine();
        Put(bracket);
        // The closed container is itself a member of the one around it, so whatever follows there
        // needs a comma. This is why one flag is enough and no stack is kept.
        first_ = false;
    }
    // `member` is a key as it stands after an earlier member, comma and
    // colon included: `,"path":`. Keys are plain ASCII.
    void Key(std::string_view member)
    {
        // Compact form writes comma, key and colon in one piece; the first member only drops the
        // leading comma. The argument must therefore always begin with one.
        if (indent_ < 0) {
            Put(first_ ? member.substr(1) : member);
            first_ = false;
            return;
        }
        // In the indented form Next writes the comma and line break itself, so the key's own comma
        // is dropped, and a space follows the colon.
        Next();
        Put(member.substr(1));
        Put(' ');
    }
    // Goes before each array element. A value after Key must not call it, or a second comma would
    // appear.
    void Element() { Next(); }

    void String(std::string_view text)
    {
        if (JsonPlain(text)) {
            Put('"');
            Put(text);
            Put('"');
        } else {
            // DumpJson's text goes straight to the output, so the gathered block has to go first
            // to keep the order. The dump brings its own quotes.
            Flush();
            out_ += DumpJson(nlohmann::ordered_json(std::string(text)));
        }
    }
    template <class Integer>
    void Number(Integer value)
    {
        // Makes sure of 24 free bytes before to_chars writes directly into the block, so the
        // conversion cannot fail.
        if (sizeof block_ - used_ < kNumberBytes) Flush();
        used_ = static_cast<size_t>(std::to_chars(block_ + used_, block_ + sizeof block_, value).ptr - block_);
    }
    void Bool(bool value) { Put(value ? std::string_view("true") : std::string_view("false")); }
    void Null() { Put(std::string_view("null")); }

private:
    static constexpr size_t kNumberBytes = 24; // any 64-bit integer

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
        // With indent 2 and depth 2 this gives four spaces. Close lowers the depth before calling,
        // which puts the closing bracket under its opener's line.
        for (int i = depth_ * indent_; i > 0; --i) Put(' ');
    }
    void Put(char c)
    {
        if (used_ == sizeof block_) Flush();
        block_[used_++] = c;
    }
    void Put(std::string_view text)
    {
        // With 1000 bytes used, a text of 100 does not fit the 24 left: the block is flushed and
        // the text starts a new one. A text over 1024 bytes skips the block, after the flush so
        // that order holds.
        if (text.size() > sizeof block_ - used_) {
            Flush();
            if (text.size() > sizeof block_) {
                out_.append(text);
                return;
            }
        }
        std::memcpy(block_ + used_, text.data(), text.size());
        used_ += text.size();
    }
    void Flush()
    {
        out_.append(block_, used_);
        used_ = 0;
    }

    std::string& out_;
    int indent_;
    // Number of containers now open; sets the indentation.
    int depth_ = 0;
    // True while the innermost open container has no member yet.
    bool first_ = true;
    size_t used_ = 0;
    // Left uninitialised; only the first used_ bytes hold anything.
    char block_[1024];
};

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
        size_t length = Utf8SequenceLength(text);
        if (length == 0) {
            AppendHexByte(out, static_cast<unsigned char>(text[0]));
            // Only the one bad byte is passed over, so decoding picks up at the next: E2 41 comes
            // out as \xE2A, with the letter kept.
            text.remove_prefix(1);
            continue;
        }
        unsigned char lead = static_cast<unsigned char>(text[0]);
        bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
        if (length == 1 && (lead < 0x20 || lead == 0x7F || lead == '\\')) {
            if (lead == '\n') {
                out += "\\n";
            } else if (lead == '\t') {
                out += "\\t";
            } else if (lead == '\\') {
                // Doubling the backslash keeps a literal \x1B in the text distinct from an escape
                // made here.
                out += "\\\\";
            } else {
                AppendHexByte(out, lead);
            }
        } else if (c1) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            unsigned code = static_cast<unsigned char>(text[1]);
            out += "\\u{";
            out += kDigits[code >> 4];
            out += kDigits[code & 0xF];
            out += "}";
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
    // Dereferenced without a check: the result must hold an identification. RenderResult calls
    // this only for results that are ok.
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
    // Tested before truncated, so a result with both flags gets just this line and not a declared
    // size of 0xFFFFFFFF.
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
    // Stream properties of an AVI file come in stream order (format, then
    // name); the first frame size is the main header's. A stream begins with
    // a format once the current one has a format or a name, or with a name
    // once it has a name.
    bool avi = id.fileType == FileIdAvi;
    // Example for an AVI file: width, height, width, height, name, channels. The first pair is the
    // main header's, the second pair and the name make stream 1, and channels opens stream 2.
    bool mainHeaderSeen = false;
    int stream = 0;
    bool streamHasFormat = false;
    bool streamHasName = false;
    bool inStream = false;
    for (const Property& property : result.properties) {
        uint32_t n = property.number;
        bool formatStart = n == PropertyFrameWidth || n == PropertyChannels;
        bool formatPart = formatStart || n == PropertyFrameHeight || n == PropertySampleRate;
        // A frame size counts as the main header's only before any stream has begun and until a
        // height has been taken for it.
        bool mainHeaderPart = !mainHeaderSeen && !inStream && (n == PropertyFrameWidth || n == PropertyFrameHeight);
        if (avi && IsStreamProperty(n) && !mainHeaderPart) {
            // Height and sample rate never open a further stream by themselves, as they follow the
            // width or channels of the same format. Two names in a row do make two streams.
            bool startNew = !inStream || (formatStart && (streamHasFormat || streamHasName)) ||
                            (n == PropertyStreamName && streamHasName);
            if (startNew) {
                ++stream;
                inStream = true;
                // Both flags describe the current stream only; kept from the last one, they would
                // split the new stream at its next property.
                streamHasFormat = streamHasName = false;
                out += "  stream ";
                AppendNumber(out, stream);
                out += ":\n";
            }
            if (formatPart) streamHasFormat = true;
            if (n == PropertyStreamName) streamHasName = true;
            out += "    ";
        } else {
            // The height completes the main header's pair, so the next width starts a stream.
            if (avi && n == PropertyFrameHeight) mainHeaderSeen = true;
            // A property of another kind ends the current stream; a later stream property then
            // opens a new one, and the numbering goes on.
            if (!IsStreamProperty(n)) inStream = false;
            out += "  ";
        }
        AppendName(out, n);
        out += ": ";
        AppendValue(out, property);
        out += '\n';
    }
    for (const std::string& note : result.notes) {
        out += "  note: ";
        AppendPrintable(out, note);
        out += '\n';
    }
    out += '\n';
}

// The ordered type keeps members in the order they are set here. AppendJson writes the same
// members by hand, so a change to a name, the order or a null case must be made in both.
nlohmann::ordered_json ToJson(const FileResult& result)
{
    nlohmann::ordered_json file;
    file["path"] = result.path;
    file["ok"] = result.ok();
    file["error"] = result.ok() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(result.error);
    if (result.identification) {
        const Identification& id = *result.identification;
        file["type"] = FileTypeKey(id.fileType);
        file["file_type"] = id.fileType;
        file["type_name"] =
            result.typeName.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(result.typeName);
        file["size"] = id.fileSize;
        file["declared_size"] = id.declaredSize;
        file["truncated"] = id.truncated;
    } else {
        // Without an identification the keys stay present, as null, except truncated, which is
        // false.
        file["type"] = nullptr;
        file["file_type"] = nullptr;
        file["type_name"] = nullptr;
        file["size"] = nullptr;
        file["declared_size"] = nullptr;
        file["truncated"] = false;
    }
    nlohmann::ordered_json properties = nlohmann::ordered_json::array();
    for (const Property& property : result.properties) {
        nlohmann::ordered_json entry;
        entry["number"] = property.number;
        std::string_view name = PropertyName(property.number);
        entry["name"] = name.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(name);
        if (property.kind == PropertyKind::Number) {
            entry["value"] = property.value;
        } else {
            entry["value"] = property.text;
            std::string_view set = CharSetName(property.charSet);
            // A character set without a known name is given as its number, so this member can be a
            // string or a number.
            entry["charset"] = set.empty() ? nlohmann::ordered_json(property.charSet) : nlohmann::ordered_json(set);
            entry["encoding"] = property.encoding;
            entry["lossy"] = property.lossy;
            entry["clipped"] = property.clipped;
        }
        properties.push_back(std::move(entry));
    }
    file["properties"] = std::move(properties);
    file["notes"] = result.notes;
    return file;
}

std::string DumpJson(const nlohmann::ordered_json& value, int indent)
{
    // The third argument keeps non-ASCII characters as they are. The replace handler is needed
    // because the library's default throws on invalid UTF-8.
    return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void AppendJson(std::string& out, const FileResult& result, int indent)
{
    // Its destructor, on return, flushes the last block into the output; callers can append right
    // after this function.
    JsonWriter json(out, indent);
    json.Open('{');
    json.Key(",\"path\":");
    json.String(result.path);
    json.Key(",\"ok\":");
    json.Bool(result.ok());
    json.Key(",\"error\":");
    if (result.ok()) {
        json.Null();
    } else {
        json.String(result.error);
    }
    const Identification* id = result.identification ? &*result.identification : nullptr;
    json.Key(",\"type\":");
    if (id) {
        json.String(FileTypeKey(id->fileType));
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
    // Gives false, not null, when there is no identification, as ToJson does.
    json.Bool(id && id->truncated);
    json.Key(",\"properties\":");
    json.Open('[');
    for (const Property& property : result.properties) {
        // Element writes the separator between objects; Open then starts a fresh member count, so
        // "number" gets no comma before it.
        json.Element();
        json.Open('{');
        json.Key(",\"number\":");
        json.Number(property.number);
        json.Key(",\"name\":");
        std::string_view name = PropertyName(property.number);
        if (name.empty()) {
            json.Null();
        } else {
            json.String(name);
        }
        json.Key(",\"value\":");
        if (property.kind == PropertyKind::Number) {
            json.Number(property.value);
        } else {
            json.String(property.text);
            json.Key(",\"charset\":");
            std::string_view set = CharSetName(property.charSet);
            if (set.empty()) {
                json.Number(property.charSet);
            } else {
                json.String(set);
            }
            json.Key(",\"encoding\":");
            json.String(property.encoding);
            json.Key(",\"lossy\":");
            json.Bool(property.lossy);
            json.Key(",\"clipped\":");
            json.Bool(property.clipped);
        }
        json.Close('}');
    }
    json.Close(']');
    json.Key(",\"notes\":");
    json.Open('[');
    for (const std::string& note : result.notes) {
        json.Element();
        json.String(note);
    }
    json.Close(']');
    json.Close('}');
}

std::string FormatTrace(const FileResult& result)
{
    std::string out = "== " + Printable(result.path) + "\n";
    // Trace lines are copied as they stand, each with a newline added; only the path is escaped.
    for (const std::string& line : result.trace) out += line + "\n";
    return out;
}

std::string FormatError(const FileResult& result)
{
    // Escaping turns a line break in the path or reason into \n, which keeps the message on one
    // line.
    return "riffmeta: " + Printable(result.path) + ": " + Printable(result.error) + "\n";
}

void RenderResult(OutputFormat format, const FileResult& result, std::string& out, std::string& err)
{
    // Comes before the choice of format, so a failure in a JSON form is reported twice: here and
    // in the object's "error" member.
    if (!result.ok()) err += FormatError(result);
    switch (format) {
    case OutputFormat::Readable:
        if (result.ok()) AppendReadable(out, result);
        break;
    case OutputFormat::Trace:
        if (result.ok()) out += FormatTrace(result);
        break;
    case OutputFormat::Jsonl:
        // Compact output has no line breaks of its own and those inside strings are escaped, so
        // each object takes exactly one line.
        AppendJson(out, result);
        out += '\n';
        break;
    case OutputFormat::Json:
        out += ",\n";
        AppendJson(out, result, 2);
        break;
    }
}

} // namespace riffmeta::host
