// The collector of the module's SO routine calls: the nine routines the
// host installs for a document, turning the calls back into properties (a
// tag opens one, characters or a number fill it, its end closes it), with
// a rendering of every call for --trace.
#ifndef RIFFMETA_HOST_COLLECTOR_H
#define RIFFMETA_HOST_COLLECTOR_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entry_points.h"
#include "streams.h"
#include "text_decoder.h"

namespace riffmeta::host {

// Decimal: only derived properties (derived.cpp) are.
enum class PropertyKind { Text, Number, Decimal };

struct Property {
    uint32_t number = 0;
    PropertyKind kind = PropertyKind::Text;
    uint64_t value = 0;        // Number: the record's value (an extended one's 64 bits)
    double decimal = 0;        // Decimal: the value
    std::string text;          // Text: decoded, always valid UTF-8
    uint32_t charSet = 0;      // Text: the SoCharSet code in force
    std::string_view encoding; // Text: what the bytes were decoded as
    bool lossy = false;        // Text: some units became U+FFFD
    bool clipped = false;      // Text: longer than kMaxTextUnits, cut there
    bool cut = false;          // Text: its end was not delivered (the file ended, a read failed): the module's marker
    PropertyPlace place;       // the part of the file it describes, from the order of all its properties
};

// Texts are kept up to this many units; a larger one is cut and flagged, so
// that a crafted multi-gigabyte entry cannot exhaust memory.
inline constexpr size_t kMaxTextUnits = size_t{16} << 20;

// What one document can make the host hold: this many properties and this
// many bytes of decoded text in all. The property that would pass either,
// and every one after it, is dropped and counted (the result's
// propertiesDropped): a file of millions of empty entries costs a bounded
// amount. No real file comes near either bound.
inline constexpr size_t kMaxProperties = 65536;
inline constexpr size_t kMaxTextBytes = size_t{64} << 20;
// --trace keeps this many calls of a document; the rest are counted.
inline constexpr size_t kMaxTraceLines = size_t{1} << 20;

// The host's SO routines for one document at a time. Install after every
// VwLocalUp; the collector passes itself as the first user value. A reader
// keeps one for all its documents, so that its storage is made once.
class PropertyCollector {
public:
    PropertyCollector(TextDecoder& decoder, bool keepTrace);
    // Ready for another document: nothing collected, the character set the
    // default, the storage of the units kept.
    void Begin(bool keepTrace);
    PropertyCollector(const PropertyCollector&) = delete;
    PropertyCollector& operator=(const PropertyCollector&) = delete;

    // The nine routines the filter calls, and the user values, into `proc`.
    void Install(const EntryPoints& vw, FilterProc* proc);
    // The second user value that Install gives: every call must bring it back.
    static void* SecondUserValue();
    bool keepsTrace() const { return keepTrace_; }

    std::vector<Property> properties;
    std::vector<std::string> trace; // one rendered call per line, when keepTrace
    std::vector<std::string> notes; // call sequences that made no sense
    bool outOfMemory = false;       // a routine could not store what it got
    uint64_t propertiesDropped = 0; // past kMaxProperties or kMaxTextBytes
    uint64_t traceDropped = 0;      // calls past kMaxTraceLines, not rendered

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
    __attribute__((noinline)) static void TextCharSlowly(uint16_t code, void* user1, void* user2);
    __attribute__((noinline)) static void FillCharSlowly(uint16_t code, void* user1, void* user2);
    __attribute__((noinline)) static void TagBeginSlowly(uint32_t tagCode, uint32_t tagId, const void* data, void* user1,
                                                         void* user2);
    __attribute__((noinline)) static void TagEndSlowly(uint32_t tagCode, uint32_t tagId, void* user1, void* user2);
    template <class Fn>
    static void Guarded(void* user1, void* user2, Fn&& body);
    bool Tracing(); // whether to render this call for the trace (false past kMaxTraceLines)
    void Trace(std::string line); // after Tracing()
    void Note(std::string line);
    void FinishOpenProperty();
    void EndOpenProperty(); // the open property forgotten, kept or not
    void OutOfMemory();
    void FinishExtendedMarker(); // a marker of the module's extended set, or a number the host does not know
    __attribute__((noinline)) void FinishGuarded(); // FinishOpenProperty, a failure recorded
    void SetOpen(bool open);
    void GrowUnits(size_t capacity);

    TextDecoder& decoder_;
    bool keepTrace_;
    uint32_t charSet_ = SO_CHARSET_DEFAULT;
    bool propertyOpen_ = false;
    uint32_t propertyNumber_ = 0;
    uint32_t propertyCharSet_ = 0;
    bool hasNumber_ = false;
    uint64_t numberValue_ = 0;
    bool clipped_ = false;
    std::unique_ptr<uint16_t[]> units_; // unitCapacity_ units, unitCount_ of them in use
    size_t unitCapacity_ = 0;
    size_t unitCount_ = 0;
    size_t fastUnits_ = 0; // the units TextChar may store without a check
    size_t textBytes_ = 0; // the decoded bytes of the texts kept
    bool dropping_ = false; // a bound was reached: every property from here on is dropped
    // The text just finished, whose units stay in units_ until another
    // property's characters come: a cut marker that follows it qualifies it.
    static constexpr size_t kNoText = SIZE_MAX;
    static constexpr size_t kTextNotKept = SIZE_MAX - 1; // an extended text this host has no name for
    size_t lastText_ = kNoText; // its index in properties
    size_t lastTextUnits_ = 0;
};

} // namespace riffmeta::host

#endif
