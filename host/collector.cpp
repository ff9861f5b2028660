// The SO routines of the reference host and the properties they collect.
#include "collector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "id3_genre.h"
#include "property_names.h"

namespace riffmeta::host {
namespace {

std::string Hex(uint64_t value, int digits)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// Distinguishes our own second user value from anything else.
constexpr char kUserTag = 0;

// The units' storage that a collector keeps from one document to the next.
constexpr size_t kKeptUnits = size_t{64} << 10;

// Whether a call comes with our user values and no trace is kept: the
// routines that only render themselves for the trace then do nothing.
bool Untraced(void* user1, void* user2)
{
    auto* collector = static_cast<PropertyCollector*>(user1);
    return collector != nullptr && user2 == &kUserTag && !collector->keepsTrace();
}

// A number record's value. An extended number's may pass 32 bits: its upper
// half is the record's second word; a base number's second word is 0 and is
// not read, as hosts of the base set never read it.
uint64_t RecordValue(uint32_t property, const SoNumberRecord& record)
{
    if (property < SO_PROPERTY_EXTENDED_FIRST) return record.value;
    return record.value | uint64_t{record.zero1} << 32;
}

// The module's markers, and extended numbers this host has no name for, are
// no properties of their own; a named extended number is one.
bool IsMarkerOrUnnamed(uint32_t property)
{
    return property >= SO_PROPERTY_EXTENDED_FIRST &&
           (property == SO_PROPERTY_TEXT_CUT || PropertyRow(property) == nullptr);
}

} // namespace

PropertyCollector::PropertyCollector(TextDecoder& decoder, bool keepTrace) : decoder_(decoder), keepTrace_(keepTrace)
{
    Begin(keepTrace);
}

void PropertyCollector::Begin(bool keepTrace)
{
    // The last document's properties went with its result: room for a
    // typical one, so that collecting it allocates no more.
    properties.clear();
    properties.reserve(16);
    trace.clear();
    notes.clear();
    outOfMemory = false;
    propertiesDropped = 0;
    traceDropped = 0;
    textBytes_ = 0;
    dropping_ = false;
    lastText_ = kNoText;
    keepTrace_ = keepTrace;
    charSet_ = SO_CHARSET_DEFAULT;
    propertyOpen_ = false;
    hasNumber_ = false;
    clipped_ = false;
    unitCount_ = 0;
    fastUnits_ = 0;
    // A crafted text may have grown the storage to its limit: not kept past
    // the document.
    if (unitCapacity_ > kKeptUnits || unitCapacity_ == 0) {
        units_.reset();
        unitCapacity_ = 0;
        GrowUnits(256);
    }
}

// The units' storage grows by copying what it holds, never zeroed first:
// most documents fill only a part of it.
void PropertyCollector::GrowUnits(size_t capacity)
{
    std::unique_ptr<uint16_t[]> grown(new uint16_t[capacity]); // left uninitialised
    std::copy_n(units_.get(), unitCount_, grown.get());
    units_ = std::move(grown);
    unitCapacity_ = capacity;
}

void PropertyCollector::SetOpen(bool open)
{
    propertyOpen_ = open;
    fastUnits_ = open && !keepTrace_ ? std::min(unitCapacity_, kMaxTextUnits) : 0;
}

void PropertyCollector::Install(const EntryPoints& vw, FilterProc* proc)
{
    vw.setSoRtn(SO_ROUTINE_TEXT_CHAR, reinterpret_cast<SoRoutine>(&TextChar), proc);
    vw.setSoRtn(SO_ROUTINE_FILL_CHAR, reinterpret_cast<SoRoutine>(&FillChar), proc);
    vw.setSoRtn(SO_ROUTINE_BREAK, reinterpret_cast<SoRoutine>(&Break), proc);
    vw.setSoRtn(SO_ROUTINE_SECTION_KIND, reinterpret_cast<SoRoutine>(&SectionKind), proc);
    vw.setSoRtn(SO_ROUTINE_TAG_BEGIN, reinterpret_cast<SoRoutine>(&TagBegin), proc);
    vw.setSoRtn(SO_ROUTINE_TAG_END, reinterpret_cast<SoRoutine>(&TagEnd), proc);
    vw.setSoRtn(SO_ROUTINE_FIELD_LINK, reinterpret_cast<SoRoutine>(&FieldLink), proc);
    vw.setSoRtn(SO_ROUTINE_FIELD_DATA, reinterpret_cast<SoRoutine>(&FieldData), proc);
    vw.setSoRtn(SO_ROUTINE_CHAR_SET, reinterpret_cast<SoRoutine>(&CharSet), proc);
    vw.setUser(this, const_cast<char*>(&kUserTag), proc);
}

void* PropertyCollector::SecondUserValue() { return const_cast<char*>(&kUserTag); }

// Runs `body` on the collector that `user1` names. No exception may cross
// back into the module: a failed allocation is recorded instead.
template <class Fn>
void PropertyCollector::Guarded(void* user1, void* user2, Fn&& body)
{
    auto* self = static_cast<PropertyCollector*>(user1);
    if (self == nullptr) return;
    try {
        if (user2 != &kUserTag) self->Note("a routine was called with a second user value that is not ours");
        body(*self);
    } catch (...) {
        self->OutOfMemory();
    }
}

// The document has failed: nothing more of it is stored, so that its other
// properties do not each try the exhausted heap again.
void PropertyCollector::OutOfMemory()
{
    outOfMemory = true;
    dropping_ = true;
}

bool PropertyCollector::Tracing()
{
    if (!keepTrace_ || outOfMemory) return false;
    if (trace.size() < kMaxTraceLines) return true;
    ++traceDropped; // not even rendered
    return false;
}

void PropertyCollector::Trace(std::string line) { trace.push_back(std::move(line)); }

void PropertyCollector::Note(std::string line)
{
    // A broken module could repeat the same fault for every byte.
    if (notes.size() < 16) notes.push_back(std::move(line));
}

// The property is made in place; a text is decoded first, so that a failed
// allocation adds nothing. Past a bound, it is counted instead.
void PropertyCollector::FinishOpenProperty()
{
    if (IsMarkerOrUnnamed(propertyNumber_)) {
        FinishExtendedMarker();
        EndOpenProperty();
        return;
    }
    lastText_ = kNoText;
    if (dropping_ || properties.size() >= kMaxProperties) {
        dropping_ = true;
        ++propertiesDropped;
        EndOpenProperty();
        return;
    }
    if (hasNumber_) {
        if (unitCount_ != 0) Note("property " + std::to_string(propertyNumber_) + " had both characters and a number");
        Property& property = properties.emplace_back();
        property.number = propertyNumber_;
        property.kind = PropertyKind::Number;
        property.value = numberValue_;
    } else {
        TextDecoder::Decoded decoded;
        decoder_.Decode(propertyCharSet_, std::span<const uint16_t>(units_.get(), unitCount_), decoded, clipped_);
        // A reference to the numbered genre list ("(13)") as its name ("Pop").
        if (propertyNumber_ == SO_PROPERTY_ID3_GENRE && !clipped_)
            if (std::optional<std::string> name = Id3GenreName(decoded.text)) decoded.text = std::move(*name);
        if (decoded.text.size() > kMaxTextBytes - textBytes_) {
            dropping_ = true;
            ++propertiesDropped;
            EndOpenProperty();
            return;
        }
        textBytes_ += decoded.text.size();
        Property& property = properties.emplace_back();
        property.number = propertyNumber_;
        property.kind = PropertyKind::Text;
        property.charSet = propertyCharSet_;
        property.text = std::move(decoded.text);
        property.encoding = decoded.encoding;
        property.lossy = decoded.lossy;
        property.clipped = clipped_;
        lastText_ = properties.size() - 1;
        lastTextUnits_ = unitCount_;
    }
    EndOpenProperty();
}

// The cut marker becomes its text's flag; numbers this host does not know
// are left to the trace.
void PropertyCollector::FinishExtendedMarker()
{
    const size_t text = lastText_;
    lastText_ = kNoText;
    if (propertyNumber_ != SO_PROPERTY_TEXT_CUT) {
        if (!hasNumber_) lastText_ = kTextNotKept; // a marker after it qualifies it: left to the trace too
        return;
    }
    if (text == kTextNotKept && hasNumber_ && unitCount_ == 0) return;
    if (!hasNumber_ || unitCount_ != 0 || text == kNoText || text == kTextNotKept) {
        // After a dropped text it has nothing to qualify; else a fault.
        if (!dropping_) Note("a cut marker that follows no text");
        return;
    }
    Property& property = properties[text];
    property.cut = true;
    // Decoded as a whole text: its last, incomplete character may have
    // swayed the encoding. Its units are still those of units_.
    if (property.encoding != "Windows-1252" || property.clipped) return; // nothing an incomplete end changes
    TextDecoder::Decoded decoded;
    decoder_.Decode(property.charSet, std::span<const uint16_t>(units_.get(), lastTextUnits_), decoded, true);
    textBytes_ = textBytes_ - property.text.size() + decoded.text.size(); // never larger
    property.text = std::move(decoded.text);
    property.encoding = decoded.encoding;
    property.lossy = decoded.lossy;
}

void PropertyCollector::EndOpenProperty()
{
    SetOpen(false);
    hasNumber_ = false;
    clipped_ = false;
    unitCount_ = 0;
}

void PropertyCollector::TextChar(uint16_t code, void* user1, void* user2)
{
    // The call made for every character: one of an open property, with room
    // for it (fastUnits_ is 0 unless a property is open and no trace kept),
    // needs none of the checks of the slow path and cannot throw.
    auto* collector = static_cast<PropertyCollector*>(user1);
    if (collector != nullptr && user2 == &kUserTag && collector->unitCount_ < collector->fastUnits_) {
        collector->units_[collector->unitCount_++] = code;
        return;
    }
    TextCharSlowly(code, user1, user2);
}

// Out of line, so that the call for each character saves no registers.
void PropertyCollector::TextCharSlowly(uint16_t code, void* user1, void* user2)
{
    Guarded(user1, user2, [&](PropertyCollector& self) {
        if (self.Tracing()) self.Trace("SoTextChar(" + Hex(code, 4) + ")");
        if (!self.propertyOpen_) {
            self.Note("a character outside any property");
            return;
        }
        if (self.unitCount_ < kMaxTextUnits && !self.outOfMemory) {
            if (self.unitCount_ == self.unitCapacity_) {
                self.GrowUnits(std::min(self.unitCapacity_ * 2, kMaxTextUnits));
                self.SetOpen(true);
            }
            self.units_[self.unitCount_++] = code;
        } else {
            self.clipped_ = true;
        }
    });
}

void PropertyCollector::FillChar(uint16_t code, void* user1, void* user2)
{
    // Called for every digit of a number; without a trace it records nothing.
    auto* collector = static_cast<PropertyCollector*>(user1);
    if (collector != nullptr && user2 == &kUserTag && !collector->keepTrace_) return;
    FillCharSlowly(code, user1, user2);
}

void PropertyCollector::FillCharSlowly(uint16_t code, void* user1, void* user2)
{
    Guarded(user1, user2, [&](PropertyCollector& self) {
        if (self.Tracing()) self.Trace("SoFillChar(" + Hex(code, 4) + ")");
    });
}

void PropertyCollector::Break(uint16_t kind, uintptr_t zero, void* user1, void* user2)
{
    if (Untraced(user1, user2)) return;
    Guarded(user1, user2, [&](PropertyCollector& self) {
        if (self.Tracing()) self.Trace("SoBreak(" + std::to_string(kind) + ", " + std::to_string(zero) + ")");
    });
}

void PropertyCollector::SectionKind(uint32_t kind, uintptr_t zero1, uintptr_t zero2, void* user1, void* user2)
{
    if (Untraced(user1, user2)) return;
    Guarded(user1, user2, [&](PropertyCollector& self) {
        if (self.Tracing())
            self.Trace("SoSectionKind(" + std::to_string(kind) + ", " + std::to_string(zero1) + ", " +
                       std::to_string(zero2) + ")");
    });
}

void PropertyCollector::TagBegin(uint32_t tagCode, uint32_t tagId, const void* data, void* user1, void* user2)
{
    // Without a trace, a field's tag means nothing, and a property's opens
    // it (the slow path closes one left open first); neither can throw.
    auto* collector = static_cast<PropertyCollector*>(user1);
    if (collector != nullptr && user2 == &kUserTag && !collector->keepTrace_) {
        if (tagCode != SO_TAG_PROPERTY) return;
        if (!collector->propertyOpen_) {
            collector->SetOpen(true);
            collector->propertyNumber_ = tagId;
            collector->propertyCharSet_ = collector->charSet_;
            return;
        }
    }
    TagBeginSlowly(tagCode, tagId, data, user1, user2);
}

void PropertyCollector::TagBeginSlowly(uint32_t tagCode, uint32_t tagId, const void* data, void* user1, void* user2)
{
    Guarded(user1, user2, [&](PropertyCollector& self) {
        if (self.Tracing()) {
            std::string cell = "null";
            if (data != nullptr) {
                uint32_t value;
                std::memcpy(&value, data, sizeof value);
                cell = "cell=" + std::to_string(value);
            }
            self.Trace("SoTagBegin(" + Hex(tagCode, 8) + ", " + std::to_string(tagId) + ", " + cell + ")");
        }
        if (tagCode != SO_TAG_PROPERTY) return; // field tags carry nothing the host needs
        if (self.propertyOpen_) {
            self.Note("property " + std::to_string(self.propertyNumber_) + " was not closed");
            self.FinishOpenProperty();
        }
        self.SetOpen(true);
        self.propertyNumber_ = tagId;
        self.propertyCharSet_ = self.charSet_;
    });
}

void PropertyCollector::TagEnd(uint32_t tagCode, uint32_t tagId, void* user1, void* user2)
{
    // Without a trace, a field's end means nothing, and the end of the open
    // property by its own number closes it; anything else is a fault to note.
    auto* collector = static_cast<PropertyCollector*>(user1);
    if (collector != nullptr && user2 == &kUserTag && !collector->keepTrace_) {
        if (tagCode != SO_TAG_PROPERTY) return;
        if (collector->propertyOpen_ && tagId == collector->propertyNumber_) {
            collector->FinishGuarded();
            return;
        }
    }
    TagEndSlowly(tagCode, tagId, user1, user2);
}

void PropertyCollector::FinishGuarded()
{
    try {
        FinishOpenProperty();
    } catch (...) { // no exception may cross back into the module
        OutOfMemory();
    }
}

void PropertyCollector::TagEndSlowly(uint32_t tagCode, uint32_t tagId, void* user1, void* user2)
{
    Guarded(user1, user2, [&](PropertyCollector& self) {
        if (self.Tracing()) self.Trace("SoTagEnd(" + Hex(tagCode, 8) + ", " + std::to_string(tagId) + ")");
        if (tagCode != SO_TAG_PROPERTY) return;
        if (!self.propertyOpen_) {
            self.Note("property " + std::to_string(tagId) + " closed but never opened");
            return;
        }
        if (tagId != self.propertyNumber_)
            self.Note("property " + std::to_string(self.propertyNumber_) + " closed as " + std::to_string(tagId));
        self.FinishOpenProperty();
    });
}

void PropertyCollector::FieldLink(uint32_t kind, uintptr_t zero, uint32_t fieldNumber, void* user1, void* user2)
{
    if (Untraced(user1, user2)) return;
    Guarded(user1, user2, [&](PropertyCollector& self) {
        if (self.Tracing())
            self.Trace("SoFieldLink(" + std::to_string(kind) + ", " + std::to_string(zero) + ", " +
                       std::to_string(fieldNumber) + ")");
    });
}

void PropertyCollector::FieldData(uint16_t kind, uintptr_t zero, const void* record, void* user1, void* user2)
{
    // A number of the open property: kept without the checks of the slow path.
    if (Untraced(user1, user2) && record != nullptr) {
        auto* collector = static_cast<PropertyCollector*>(user1);
        if (collector->propertyOpen_) {
            SoNumberRecord number;
            std::memcpy(&number, record, sizeof number); // valid during this call only
            collector->hasNumber_ = true;
            collector->numberValue_ = RecordValue(collector->propertyNumber_, number);
            return;
        }
    }
    Guarded(user1, user2, [&](PropertyCollector& self) {
        SoNumberRecord number{};
        if (record != nullptr) std::memcpy(&number, record, sizeof number); // valid during this call only
        if (self.Tracing())
            self.Trace("SoFieldData(" + std::to_string(kind) + ", " + std::to_string(zero) + ", {" +
                       std::to_string(number.value) + ", " + std::to_string(number.zero1) + ", " +
                       std::to_string(number.zero2) + "})");
        if (!self.propertyOpen_ || record == nullptr) {
            self.Note("a number outside any property");
            return;
        }
        self.hasNumber_ = true;
        self.numberValue_ = RecordValue(self.propertyNumber_, number);
    });
}

void PropertyCollector::CharSet(uint32_t charSet, void* user1, void* user2)
{
    Guarded(user1, user2, [&](PropertyCollector& self) {
        if (self.Tracing()) self.Trace("SoCharSet(" + Hex(charSet, 8) + ")");
        self.charSet_ = charSet;
    });
}

} // namespace riffmeta::host
