// Readable, JSON and trace renderings of a FileResult.
#include "output.h"

#include <cstdio>

#include "riffmeta.h"

namespace riffmeta::host {
namespace {

// The length of the valid UTF-8 sequence at the start of `text`, 0 if none.
size_t Utf8SequenceLength(std::string_view text)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    size_t length;
    uint32_t minimum;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

void AppendHexByte(std::string& out, unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", value & 0xFF);
    out += text;
}

bool IsStreamProperty(uint32_t number)
{
    return number == PropertyStreamName || number == PropertyFrameWidth || number == PropertyFrameHeight ||
           number == PropertyChannels || number == PropertySampleRate;
}

std::string NameOf(uint32_t number)
{
    std::string_view name = PropertyName(number);
    return name.empty() ? "property " + std::to_string(number) : std::string(name);
}

std::string ValueOf(const Property& property)
{
    if (property.kind == PropertyKind::Number) return std::to_string(property.value);
    std::string value = Printable(property.text);
    std::string_view set = CharSetName(property.charSet);
    if (property.charSet != CharSetDefault) value += "  [" + (set.empty() ? std::to_string(property.charSet) : std::string(set)) + "]";
    if (property.clipped) value += "  [cut]";
    return value;
}

} // namespace

std::string Printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        size_t length = Utf8SequenceLength(text);
        if (length == 0) {
            AppendHexByte(out, static_cast<unsigned char>(text[0]));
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
                out += "\\\\";
            } else {
                AppendHexByte(out, lead);
            }
        } else if (c1) {
            out += "\\u{";
            char code[8];
            std::snprintf(code, sizeof code, "%02X", static_cast<unsigned char>(text[1]));
            out += code;
            out += "}";
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

std::string FormatReadable(const FileResult& result)
{
    std::string out = Printable(result.path) + "\n";
    const Identification& id = *result.identification;
    out += "  type: " + (result.typeName.empty() ? std::string(FileTypeKey(id.fileType)) : Printable(result.typeName)) +
           " (" + std::string(FileTypeKey(id.fileType)) + ", " + std::to_string(id.fileType) + ")\n";
    out += "  size: " + std::to_string(id.fileSize) + " bytes\n";
    if (id.streamed) {
        out += "  truncated: form size 0xFFFFFFFF (written as a stream); file has " + std::to_string(id.fileSize) +
               " bytes\n";
    } else if (id.truncated) {
        out += "  truncated: form declares " + std::to_string(id.declaredSize) + " bytes, file has " +
               std::to_string(id.fileSize) + "\n";
    }
    // Stream properties of an AVI file come in stream order (format, then
    // name); the first frame size is the main header's. A stream begins with
    // a format once the current one has a format or a name, or with a name
    // once it has a name.
    bool avi = id.fileType == FileIdAvi;
    bool mainHeaderSeen = false;
    int stream = 0;
    bool streamHasFormat = false;
    bool streamHasName = false;
    bool inStream = false;
    for (const Property& property : result.properties) {
        uint32_t n = property.number;
        bool formatStart = n == PropertyFrameWidth || n == PropertyChannels;
        bool formatPart = formatStart || n == PropertyFrameHeight || n == PropertySampleRate;
        bool mainHeaderPart = !mainHeaderSeen && !inStream && (n == PropertyFrameWidth || n == PropertyFrameHeight);
        if (avi && IsStreamProperty(n) && !mainHeaderPart) {
            bool startNew = !inStream || (formatStart && (streamHasFormat || streamHasName)) ||
                            (n == PropertyStreamName && streamHasName);
            if (startNew) {
                ++stream;
                inStream = true;
                streamHasFormat = streamHasName = false;
                out += "  stream " + std::to_string(stream) + ":\n";
            }
            if (formatPart) streamHasFormat = true;
            if (n == PropertyStreamName) streamHasName = true;
            out += "    " + NameOf(n) + ": " + ValueOf(property) + "\n";
            continue;
        }
        if (avi && n == PropertyFrameHeight) mainHeaderSeen = true;
        if (!IsStreamProperty(n)) inStream = false;
        out += "  " + NameOf(n) + ": " + ValueOf(property) + "\n";
    }
    for (const std::string& note : result.notes) out += "  note: " + Printable(note) + "\n";
    out += "\n";
    return out;
}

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
        file["type_name"] = result.typeName.empty() ? nlohmann::ordered_json(nullptr)
                                                    : nlohmann::ordered_json(result.typeName);
        file["size"] = id.fileSize;
        file["declared_size"] = id.declaredSize;
        file["truncated"] = id.truncated;
    } else {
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
    return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string FormatTrace(const FileResult& result)
{
    std::string out = "== " + Printable(result.path) + "\n";
    for (const std::string& line : result.trace) out += line + "\n";
    return out;
}

std::string FormatError(const FileResult& result)
{
    return "riffmeta: " + Printable(result.path) + ": " + Printable(result.error) + "\n";
}

void RenderResult(OutputFormat format, const FileResult& result, std::string& out, std::string& err)
{
    if (!result.ok()) err += FormatError(result);
    switch (format) {
    case OutputFormat::Readable:
        if (result.ok()) out += FormatReadable(result);
        break;
    case OutputFormat::Trace:
        if (result.ok()) out += FormatTrace(result);
        break;
    case OutputFormat::Jsonl:
        out += DumpJson(ToJson(result));
        out += '\n';
        break;
    case OutputFormat::Json:
        out += ",\n";
        out += DumpJson(ToJson(result), 2);
        break;
    }
}

} // namespace riffmeta::host
