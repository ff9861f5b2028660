// Turning the module's SO routine calls back into document properties: the
// host's names for the property numbers, the decoding of texts by their
// character set (iconv), and the collector whose routines the host installs.
#ifndef RIFFMETA_HOST_PROPERTIES_H
#define RIFFMETA_HOST_PROPERTIES_H

#include <iconv.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "module.h"

namespace riffmeta::host {

enum class PropertyKind { Text, Number };

struct Property {
    uint32_t number = 0;
    PropertyKind kind = PropertyKind::Text;
    uint32_t value = 0;        // Number: the record's value
    std::string text;          // Text: decoded, always valid UTF-8
    uint32_t charSet = 0;      // Text: the SoCharSet code in force
    std::string_view encoding; // Text: what the bytes were decoded as
    bool lossy = false;        // Text: some units became U+FFFD
    bool clipped = false;      // Text: longer than kMaxTextUnits, cut there
};

// Texts are kept up to this many units; a larger one is cut and flagged, so
// that a crafted multi-gigabyte entry cannot exhaust memory.
inline constexpr size_t kMaxTextUnits = size_t{16} << 20;

// The stable name of a property number ("title" for 187), or an empty view
// for a number the host does not know.
std::string_view PropertyName(uint32_t number);
// "default", "jis", "unicode", or an empty view for another code.
std::string_view CharSetName(uint32_t charSet);
// All known numbers with their names, in number order.
struct PropertyNameRow {
    uint32_t number;
    std::string_view name;
};
std::span<const PropertyNameRow> PropertyNames();

// Decodes texts. Owns its iconv descriptors, so one decoder per thread.
class TextDecoder {
public:
    TextDecoder() = default;
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    struct Decoded {
        std::string text;
        std::string_view encoding;
        bool lossy = false;
    };
    // Default set (and unknown codes): UTF-8 when the bytes are valid UTF-8,
    // else Windows-1252. JIS: ISO-2022-JP, else Shift_JIS. Unicode: UTF-16
    // units, surrogate pairs joined. What cannot be decoded becomes U+FFFD.
    Decoded Decode(uint32_t charSet, std::span<const uint16_t> units);
    // The same into `decoded`, reusing its text's storage.
    void Decode(uint32_t charSet, std::span<const uint16_t> units, Decoded& decoded);

private:
    enum Codec { kUtf8, kWindows1252, kIso2022Jp, kShiftJis, kUtf16Le, kCodecCount };
    iconv_t Descriptor(Codec codec);
    Decoded DecodeSlowly(uint32_t charSet, std::span<const uint16_t> units);
    Decoded DecodeBytes(std::span<const uint16_t> units, std::span<const Codec> tryStrict, Codec lastResort);

    iconv_t descriptors_[kCodecCount] = {reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1),
                                         reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1),
                                         reinterpret_cast<iconv_t>(-1)};
};

// The host's SO routines for one document at a time. Install after every
// VwLocalUp; the collector passes itself as the first user value.
class PropertyCollector {
public:
    PropertyCollector(TextDecoder& decoder, bool keepTrace);
    PropertyCollector(const PropertyCollector&) = delete;
    PropertyCollector& operator=(const PropertyCollector&) = delete;

    // The nine routines the filter calls, and the user values, into `proc`.
    void Install(const EntryPoints& vw, FilterProc* proc);
    // The second user value that Install gives: every call must bring it back.
    static void* SecondUserValue();

    std::vector<Property> properties;
    std::vector<std::string> trace; // one rendered call per line, when keepTrace
    std::vector<std::string> notes; // call sequences that made no sense
    bool outOfMemory = false;       // a routine could not store what it got

    // The routines; public only so that their addresses can be taken.
    static void TextChar(uint16_t code, void* user1, void* user2);
    static void FillChar(uint16_t code, void* user1, void* user2);
    static void Break(uint16_t kind, uintptr_t zero, void* user1, void* user2);
    static void SectionKind(uint32_t kind, uintptr_t zero1, uintptr_t zero2, void* user1, void* user2);
    static void TagBegin(uint32_t tagCode, uint32_t tagId, const void* data, void* user1, void* user2);
    static void TagEnd(uint32_t tagCode, uint32_t tagId, void* user1, void* user2);
    static void FieldLink(uint32_t kind, uintptr_t zero, uint32_t fieldNumber, void* user1, void* user2);
    static void FieldData(uint16_t kind, uintptr_t zero, const void* record, void* user1, void* user2);
    static void CharSet(uint32_t charSet, void* user1, void* user2);

private:
    template <class Fn>
    static void Guarded(void* user1, void* user2, Fn&& body);
    void Trace(std::string line);
    void Note(std::string line);
    void FinishOpenProperty();

    TextDecoder& decoder_;
    bool keepTrace_;
    uint32_t charSet_ = CharSetDefault;
    bool propertyOpen_ = false;
    uint32_t propertyNumber_ = 0;
    uint32_t propertyCharSet_ = 0;
    bool hasNumber_ = false;
    uint32_t numberValue_ = 0;
    bool clipped_ = false;
    std::vector<uint16_t> units_;
    TextDecoder::Decoded decoded_; // reused for every text
};

} // namespace riffmeta::host

#endif
