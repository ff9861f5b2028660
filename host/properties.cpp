// Property names, text decoding and the SO routines of the reference host.
#include "properties.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace riffmeta::host {
namespace {

// The host's names for the numbers the filter emits, in number order.
constexpr PropertyNameRow kPropertyNames[] = {
    {PropertyArtist, "artist"},
    {PropertyComments, "comments"},
    {PropertyCopyright, "copyright"},
    {PropertyCreationDate, "creation_date"},
    {PropertyStreamName, "stream_name"},
    {PropertyGenre, "genre"},
    {PropertyMakerNote, "maker_note"},
    {PropertyModel, "model"},
    {PropertyTitle, "title"},
    {PropertyProduct, "product"},
    {PropertySource, "source"},
    {PropertySoftware, "software"},
    {PropertyFrameWidth, "frame_width"},
    {PropertyFrameHeight, "frame_height"},
    {PropertyKeywords, "keywords"},
    {PropertyRelatedImage, "related_image"},
    {PropertyRecordingTime, "recording_time"},
    {PropertyMaker, "maker"},
    {PropertyArchivalLocation, "archival_location"},
    {PropertyCommissioned, "commissioned"},
    {PropertyCropped, "cropped"},
    {PropertyDimensions, "dimensions"},
    {PropertyDotsPerInch, "dots_per_inch"},
    {PropertyEngineer, "engineer"},
    {PropertyLightness, "lightness"},
    {PropertyMedium, "medium"},
    {PropertyPalette, "palette"},
    {PropertySubject, "subject"},
    {PropertySharpness, "sharpness"},
    {PropertySourceForm, "source_form"},
    {PropertyTechnician, "technician"},
    {PropertyChannels, "channels"},
    {PropertySampleRate, "sample_rate"},
};
// Pins the row count, so a row added or dropped by accident stops the build. It does not check the
// order, which the binary search in PropertyName depends on.
static_assert(std::size(kPropertyNames) == 33);

// One row per codec: the name iconv_open is given, the name reported to the user as the encoding,
// and the step Convert takes to get past a fault.
struct CodecRow {
    const char* iconvName;
    std::string_view displayName;
    size_t unitBytes; // bytes skipped past an undecodable unit
};
// Indexed by TextDecoder::Codec.
constexpr CodecRow kCodecs[] = {
    {"UTF-8", "UTF-8", 1},         {"WINDOWS-1252", "Windows-1252", 1}, {"ISO-2022-JP", "ISO-2022-JP", 1},
    {"SHIFT_JIS", "Shift_JIS", 1}, {"UTF-16LE", "UTF-16", 2},
};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD in UTF-8
// What iconv_open returns on failure. Descriptor also reads it as "not opened yet", so a codec
// that could not be opened is tried again at the next request.
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// Converts `in` to UTF-8 through `cd`. Strict: false at the first byte that
// does not decode. Otherwise each such unit becomes U+FFFD and sets `lossy`.
bool Convert(iconv_t cd, std::string_view in, size_t unitBytes, bool strict, std::string& out, bool& lossy)
{
    // Descriptors are reused from text to text, and a strict attempt may have left this one in a
    // shifted state. The call with null arguments puts it back to its initial state.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    std::array<char, 4096> chunk;
    while (inLeft > 0) {
        char* outPtr = chunk.data();
        size_t outLeft = chunk.size();
        // iconv moves inPtr and lowers inLeft as it consumes input, so each round goes on where
        // the last one stopped.
        size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // Saved at once, because the append below may allocate and change errno.
        int error = errno;
        // Done before the result is looked at: on an error the chunk still holds what was
        // converted ahead of the fault, and the next round overwrites it.
        out.append(chunk.data(), chunk.size() - outLeft);
        if (result != static_cast<size_t>(-1)) break;
        // Only the chunk was full; the rest of the input goes into the next one.
        if (error == E2BIG) continue;
        // `out` may already hold the part that decoded, so a caller that goes on to another codec
        // has to clear it first.
        if (strict) return false;
        lossy = true;
        out += kReplacement;
        if (error == EINVAL) break; // an incomplete sequence at the end
        // Skipping a whole unit keeps UTF-16 aligned. A lone surrogate before "A" is the bytes 00
        // DC 41 00: skipping two leaves 41 00, the "A", while skipping one would pair DC with 41.
        // The minimum keeps inLeft from wrapping below zero.
        size_t skip = std::min(unitBytes, inLeft);
        inPtr += skip;
        inLeft -= skip;
        // Decoding resumes in the initial state, so after a fault ISO-2022-JP text is read as
        // ASCII until its next escape sequence.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush a stateful codec's pending output.
    char* outPtr = chunk.data();
    size_t outLeft = chunk.size();
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(chunk.data(), chunk.size() - outLeft);
    return true;
}

// Whether byte units spell valid UTF-8: no unit wider than a byte, no
// overlong form, no surrogate, nothing above U+10FFFF. Such a text needs no
// conversion: its bytes are its UTF-8.
bool IsUtf8(std::span<const uint16_t> units)
{
    size_t i = 0;
    const size_t count = units.size();
    while (i < count) {
        uint16_t lead = units[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        uint16_t low = 0x80; // the range of the second byte
        uint16_t high = 0xBF;
        // C0 and C1 are left out because they could only start overlong forms of characters below
        // 0x80.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;  // overlong below U+0800
            if (lead == 0xED) high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;  // overlong below U+10000
            if (lead == 0xF4) high = 0x8F; // above U+10FFFF
        } else {
            return false; // a continuation byte, C0, C1, F5 to FF, or a wide unit
        }
        // The sequence is cut off by the end of the text. This check comes first because the ones
        // below read up to units[i + length - 1].
        if (count - i < length) return false;
        if (units[i + 1] < low || units[i + 1] > high) return false;
        // Only the second byte has a narrowed range; later ones take the full 80 to BF. For E2 82
        // AC the length is 3, 82 passes the check above, AC passes here, and i moves on by 3.
        for (size_t k = 2; k < length; ++k)
            if (units[i + k] < 0x80 || units[i + k] > 0xBF) return false;
        i += length;
    }
    return true;
}

// Pads with zeros to at least `digits` and does not cut longer values: Hex(0x41, 4) gives 0x0041.
// A full 64-bit value takes 16 digits, which with the prefix and the terminator fits the buffer.
std::string Hex(uint64_t value, int digits)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// Distinguishes our own second user value from anything else.
constexpr char kUserTag = 0;

} // namespace

// Binary search over kPropertyNames, so the rows must stay in ascending number order. lower_bound
// finds the first row not below `number`, which may be a different one, hence the equality test.
// An unknown number gives an empty view.
std::string_view PropertyName(uint32_t number)
{
    auto row = std::lower_bound(std::begin(kPropertyNames), std::end(kPropertyNames), number,
                                [](const PropertyNameRow& r, uint32_t n) { return r.number < n; });
    return row != std::end(kPropertyNames) && row->number == number ? row->name : std::string_view{};
}

// The span refers to the constant table and so stays valid for the whole run.
std::span<const PropertyNameRow> PropertyNames() { return kPropertyNames; }

// An empty view means the number is none of the three sets known here; Decode still treats such a
// text like one in the default set.
std::string_view CharSetName(uint32_t charSet)
{
    switch (charSet) {
    case CharSetDefault: return "default";
    case CharSetJis: return "jis";
    case CharSetUnicode: return "unicode";
    default: return {};
    }
}

// ---- TextDecoder ----------------------------------------------------------

TextDecoder::~TextDecoder()
{
    for (iconv_t cd : descriptors_)
        if (cd != kNoDescriptor) iconv_close(cd);
}

// Opens a codec's descriptor at its first use and keeps it until the destructor, so a codec that
// no text needs is not opened. The decoder owns the result; callers must not close it.
iconv_t TextDecoder::Descriptor(Codec codec)
{
    if (descriptors_[codec] == kNoDescriptor) descriptors_[codec] = iconv_open("UTF-8", kCodecs[codec].iconvName);
    return descriptors_[codec];
}

// Tries the codecs of `tryStrict` in order and takes the first that decodes the whole text without
// a fault; if none does, `lastResort` decodes it with replacements. With UTF-8 strict and
// Windows-1252 last, a lone E9 fails as UTF-8 and comes out as "é".
TextDecoder::Decoded TextDecoder::DecodeBytes(std::span<const uint16_t> units, std::span<const Codec> tryStrict,
                                              Codec lastResort)
{
    // Byte texts carry byte values; anything wider (the reader's end-of-file
    // code) splits the text and stands as U+FFFD.
    std::vector<std::string> segments(1);
    for (uint16_t unit : units) {
        if (unit <= 0xFF) {
            segments.back() += static_cast<char>(unit);
        } else {
            // Each wide unit starts a new segment, even an empty one, so n wide units give n + 1
            // segments and the join below puts back exactly n replacements.
            segments.emplace_back();
        }
    }
    auto convertAll = [&](Codec codec, bool strict, Decoded& decoded) {
        iconv_t cd = Descriptor(codec);
        if (cd == kNoDescriptor) return false;
        // Drops what a codec that failed part of the way left behind.
        decoded.text.clear();
        // A split already means a loss, even if every segment decodes. The units 41, FFFF, 42 give
        // the segments "A" and "B", and the text is "A", U+FFFD, "B" with lossy set.
        decoded.lossy = segments.size() > 1;
        for (size_t i = 0; i < segments.size(); ++i) {
            if (i > 0) decoded.text += kReplacement;
            if (!Convert(cd, segments[i], kCodecs[codec].unitBytes, strict, decoded.text, decoded.lossy)) return false;
        }
        decoded.encoding = kCodecs[codec].displayName;
        return true;
    };
    Decoded decoded;
    for (Codec codec : tryStrict)
        if (convertAll(codec, true, decoded)) return decoded;
    // Not strict, so this fails only when the descriptor cannot be opened.
    if (convertAll(lastResort, false, decoded)) return decoded;
    // No codec at all (a C library without iconv tables): keep ASCII only.
    decoded = {};
    // Works on the original units, so wide ones need no segments here. Control characters, tabs
    // and line ends among them, become U+FFFD too.
    for (uint16_t unit : units) {
        if (unit >= 0x20 && unit < 0x7F) {
            decoded.text += static_cast<char>(unit);
        } else {
            decoded.text += kReplacement;
            decoded.lossy = true;
        }
    }
    decoded.encoding = "ASCII";
    return decoded;
}

TextDecoder::Decoded TextDecoder::Decode(uint32_t charSet, std::span<const uint16_t> units)
{
    Decoded decoded;
    Decode(charSet, units, decoded);
    return decoded;
}

// Writes into the caller's Decoded so that its string storage can serve text after text. It may
// still hold the previous result, so each path has to set text, encoding and lossy.
void TextDecoder::Decode(uint32_t charSet, std::span<const uint16_t> units, Decoded& decoded)
{
    // Most texts: the default set and valid UTF-8 (ASCII included), which
    // iconv would only copy.
    if (charSet != CharSetUnicode && charSet != CharSetJis) {
        // One byte per unit is the exact size if the text proves to be UTF-8. If it does not, the
        // slow path replaces whatever was written here.
        decoded.text.resize(units.size());
        char* out = decoded.text.data();
        size_t i = 0;
        while (i < units.size() && units[i] < 0x80) { // ASCII, copied as it is checked
            out[i] = static_cast<char>(units[i]);
            ++i;
        }
        // Checking from i is enough: each ASCII unit before it is a complete character, so no
        // sequence spans the boundary. An empty text passes as well and comes out as empty,
        // lossless UTF-8.
        if (i == units.size() || IsUtf8(units.subspan(i))) {
            for (; i < units.size(); ++i) out[i] = static_cast<char>(units[i]); // each unit is one byte
            decoded.encoding = kCodecs[kUtf8].displayName;
            decoded.lossy = false;
            return;
        }
    }
    decoded = DecodeSlowly(charSet, units);
}

// Takes the texts that Decode could not copy directly and chooses the codecs to try by character
// set.
TextDecoder::Decoded TextDecoder::DecodeSlowly(uint32_t charSet, std::span<const uint16_t> units)
{
    if (charSet == CharSetUnicode) {
        std::string bytes;
        bytes.reserve(units.size() * 2);
        for (uint16_t unit : units) {
            // Low byte first whatever the machine's byte order, as UTF-16LE demands: the unit 3042
            // becomes the bytes 42 30.
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        Decoded decoded;
        decoded.encoding = kCodecs[kUtf16Le].displayName;
        iconv_t cd = Descriptor(kUtf16Le);
        if (cd != kNoDescriptor && Convert(cd, bytes, 2, false, decoded.text, decoded.lossy)) return decoded;
        // Reached only when the UTF-16 descriptor could not be opened, as a conversion that is not
        // strict does not fail. Units above 0xFF then become U+FFFD and the others are read as
        // Windows-1252.
        return DecodeBytes(units, {}, kWindows1252);
    }
    if (charSet == CharSetJis) {
        // The order matters. ISO-2022-JP is a 7-bit code and rejects the high bytes of Shift_JIS
        // text, whereas Shift_JIS would accept the 7-bit bytes of ISO-2022-JP and turn them into
        // wrong characters.
        static constexpr Codec kJis[] = {kIso2022Jp, kShiftJis};
        return DecodeBytes(units, kJis, kShiftJis);
    }
    // UTF-8 gets another chance although IsUtf8 refused the text, because a single wide unit is
    // enough for that refusal. C3 A9 FFFF still decodes here as "é" and U+FFFD, where Windows-1252
    // would spell the first two bytes as two characters. Unknown character sets come this way too.
    static constexpr Codec kDefault[] = {kUtf8};
    return DecodeBytes(units, kDefault, kWindows1252);
}

// ---- PropertyCollector ----------------------------------------------------

PropertyCollector::PropertyCollector(TextDecoder& decoder, bool keepTrace) : decoder_(decoder), keepTrace_(keepTrace)
{
    // Room for a typical document, so that collecting it allocates no more.
    properties.reserve(16);
    // This is also the room that the short path in TextChar depends on: it appends only within the
    // existing capacity.
    units_.reserve(256);
}

// Registers a static function for each routine. The casts erase the signatures, so every function
// must keep the exact parameters the module calls it with; the compiler cannot check this. The
// module is handed `this`, so the collector must neither move nor be destroyed while `proc` can
// still call back.
void PropertyCollector::Install(const EntryPoints& vw, FilterProc* proc)
{
    vw.setSoRtn(SoTextChar, reinterpret_cast<SoRoutine>(&TextChar), proc);
    vw.setSoRtn(SoFillChar, reinterpret_cast<SoRoutine>(&FillChar), proc);
    vw.setSoRtn(SoBreak, reinterpret_cast<SoRoutine>(&Break), proc);
    vw.setSoRtn(SoSectionKind, reinterpret_cast<SoRoutine>(&SectionKind), proc);
    vw.setSoRtn(SoTagBegin, reinterpret_cast<SoRoutine>(&TagBegin), proc);
    vw.setSoRtn(SoTagEnd, reinterpret_cast<SoRoutine>(&TagEnd), proc);
    vw.setSoRtn(SoFieldLink, reinterpret_cast<SoRoutine>(&FieldLink), proc);
    vw.setSoRtn(SoFieldData, reinterpret_cast<SoRoutine>(&FieldData), proc);
    vw.setSoRtn(SoCharSet, reinterpret_cast<SoRoutine>(&CharSet), proc);
    vw.setUser(this, const_cast<char*>(&kUserTag), proc);
}

// The same address that Install hands over with setUser; what counts is the address of kUserTag,
// not its value.
void* PropertyCollector::SecondUserValue() { return const_cast<char*>(&kUserTag); }

// Runs `body` on the collector that `user1` names. No exception may cross
// back into the module: a failed allocation is recorded instead.
template <class Fn>
void PropertyCollector::Guarded(void* user1, void* user2, Fn&& body)
{
    auto* self = static_cast<PropertyCollector*>(user1);
    // Without a collector there is nowhere to record a fault, so the call is dropped.
    if (self == nullptr) return;
    try {
        // A wrong second value is noted but does not stop the body. The note is made inside the
        // try because building its string can itself throw.
        if (user2 != &kUserTag) self->Note("a routine was called with a second user value that is not ours");
        body(*self);
    } catch (const std::bad_alloc&) {
        self->outOfMemory = true;
    } catch (...) {
        self->outOfMemory = true;
    }
}

// The routines test keepTrace_ themselves before they build a line, which spares the formatting
// when no trace is wanted.
void PropertyCollector::Trace(std::string line)
{
    if (keepTrace_) trace.push_back(std::move(line));
}

void PropertyCollector::Note(std::string line)
{
    // A broken module could repeat the same fault for every byte.
    if (notes.size() < 16) notes.push_back(std::move(line));
}

// Turns the state gathered since TagBegin into one Property and resets it for the next. TagEnd
// calls it, and so does TagBegin when the module left a property open.
void PropertyCollector::FinishOpenProperty()
{
    Property property;
    property.number = propertyNumber_;
    if (hasNumber_) {
        property.kind = PropertyKind::Number;
        property.value = numberValue_;
        // The number wins: the characters are dropped and only this note tells of them.
        if (!units_.empty()) Note("property " + std::to_string(propertyNumber_) + " had both characters and a number");
    } else {
        property.kind = PropertyKind::Text;
        property.charSet = propertyCharSet_;
        // Uses the character set noted when the property was opened, not the current one.
        decoder_.Decode(propertyCharSet_, units_, decoded_);
        property.text = decoded_.text; // a copy of the exact size; decoded_ keeps its storage
        property.encoding = decoded_.encoding;
        property.lossy = decoded_.lossy;
        property.clipped = clipped_;
    }
    properties.push_back(std::move(property));
    propertyOpen_ = false;
    hasNumber_ = false;
    clipped_ = false;
    // clear() keeps the capacity, so later properties gather their characters without a new
    // allocation.
    units_.clear();
}

void PropertyCollector::TextChar(uint16_t code, void* user1, void* user2)
{
    // The call made for every character: one of an open property, with room
    // for it, needs none of the checks below and cannot throw.
    auto* collector = static_cast<PropertyCollector*>(user1);
    // Below the capacity push_back does not reallocate, so it cannot throw and needs no Guarded.
    // When the storage is full the character takes the long way, where push_back may grow it, and
    // the following ones are short again. The minimum with kMaxTextUnits sends characters past the
    // limit the long way too, where they are counted as clipped.
    if (collector != nullptr && user2 == &kUserTag && !collector->keepTrace_ && collector->propertyOpen_ &&
        collector->units_.size() < std::min(collector->units_.capacity(), kMaxTextUnits)) {
        collector->units_.push_back(code);
        return;
    }
    Guarded(user1, user2, [&](PropertyCollector& self) {
        if (self.keepTrace_) self.Trace("SoTextChar(" + Hex(code, 4) + ")");
        if (!self.propertyOpen_) {
            self.Note("a character outside any property");
            return;
        }
        if (self.units_.size() < kMaxTextUnits) {
            self.units_.push_back(code);
        } else {
            // The text keeps its first kMaxTextUnits units; the rest is dropped, and the flag
            // reaches the result as `clipped`.
            self.clipped_ = true;
        }
    });
}

void PropertyCollector::FillChar(uint16_t code, void* user1, void* user2)
{
    // Fill characters are traced but do not become part of a property's text.
    Guarded(user1, user2, [&](PropertyCollector& self) {
        if (self.keepTrace_) self.Trace("SoFillChar(" + Hex(code, 4) + ")");
    });
}

void PropertyCollector::Break(uint16_t kind, uintptr_t zero, void* user1, void* user2)
{
    // A break leaves an open property open and adds nothing to its text.
    Guarded(user1, user2, [&](PropertyCollector& self) {
        if (self.keepTrace_) self.Trace("SoBreak(" + std::to_string(kind) + ", " + std::to_string(zero) + ")");
    });
}

void PropertyCollector::SectionKind(uint32_t kind, uintptr_t zero1, uintptr_t zero2, void* user1, void* user2)
{
    // Trace only: the kind of section has no influence on the properties.
    Guarded(user1, user2, [&](PropertyCollector& self) {
        if (self.keepTrace_)
            self.Trace("SoSectionKind(" + std::to_string(kind) + ", " + std::to_string(zero1) + ", " +
                       std::to_string(zero2) + ")");
    });
}

void PropertyCollector::TagBegin(uint32_t tagCode, uint32_t tagId, const void* data, void* user1, void* user2)
{
    Guarded(user1, user2, [&](PropertyCollector& self) {
        if (self.keepTrace_) {
            std::string cell = "null";
            if (data != nullptr) {
                uint32_t value;
                // Copied rather than read through a cast, since an untyped pointer promises no
                // alignment. The cell is read only for the trace.
                std::memcpy(&value, data, sizeof value);
                cell = "cell=" + std::to_string(value);
            }
            self.Trace("SoTagBegin(" + Hex(tagCode, 8) + ", " + std::to_string(tagId) + ", " + cell + ")");
        }
        if (tagCode != TagProperty) return; // field tags carry nothing the host needs
        // What was gathered for the earlier property is stored under its own number before the new
        // number replaces it, so a missing end tag loses nothing.
        if (self.propertyOpen_) {
            self.Note("property " + std::to_string(self.propertyNumber_) + " was not closed");
            self.FinishOpenProperty();
        }
        self.propertyOpen_ = true;
        self.propertyNumber_ = tagId;
        // Fixed at the start: a SoCharSet that arrives while the property is open affects only
        // those opened after it.
        self.propertyCharSet_ = self.charSet_;
    });
}

void PropertyCollector::TagEnd(uint32_t tagCode, uint32_t tagId, void* user1, void* user2)
{
    Guarded(user1, user2, [&](PropertyCollector& self) {
        if (self.keepTrace_) self.Trace("SoTagEnd(" + Hex(tagCode, 8) + ", " + std::to_string(tagId) + ")");
        if (tagCode != TagProperty) return;
        if (!self.propertyOpen_) {
            self.Note("property " + std::to_string(tagId) + " closed but never opened");
            return;
        }
        // The number from the begin tag stands. A property opened as 5 and closed as 7 is noted
        // and stored as 5.
        if (tagId != self.propertyNumber_)
            self.Note("property " + std::to_string(self.propertyNumber_) + " closed as " + std::to_string(tagId));
        self.FinishOpenProperty();
    });
}

void PropertyCollector::FieldLink(uint32_t kind, uintptr_t zero, uint32_t fieldNumber, void* user1, void* user2)
{
    // Links go to the trace only; a property takes its number from TagBegin.
    Guarded(user1, user2, [&](PropertyCollector& self) {
        if (self.keepTrace_)
            self.Trace("SoFieldLink(" + std::to_string(kind) + ", " + std::to_string(zero) + ", " +
                       std::to_string(fieldNumber) + ")");
    });
}

void PropertyCollector::FieldData(uint16_t kind, uintptr_t zero, const void* record, void* user1, void* user2)
{
    Guarded(user1, user2, [&](PropertyCollector& self) {
        // Zeroed first, so that the trace line below has defined values to print when there is no
        // record.
        SoNumberRecord number{};
        if (record != nullptr) std::memcpy(&number, record, sizeof number); // valid during this call only
        if (self.keepTrace_)
            self.Trace("SoFieldData(" + std::to_string(kind) + ", " + std::to_string(zero) + ", {" +
                       std::to_string(number.value) + ", " + std::to_string(number.zero1) + ", " +
                       std::to_string(number.zero2) + "})");
        if (!self.propertyOpen_ || record == nullptr) {
            self.Note("a number outside any property");
            return;
        }
        // The number is held until the property closes, and a second one replaces the first.
        // Characters already gathered stay in units_, which lets FinishOpenProperty notice the
        // mixture.
        self.hasNumber_ = true;
        self.numberValue_ = number.value;
    });
}

void PropertyCollector::CharSet(uint32_t charSet, void* user1, void* user2)
{
    Guarded(user1, user2, [&](PropertyCollector& self) {
        if (self.keepTrace_) self.Trace("SoCharSet(" + Hex(charSet, 8) + ")");
        // Stays in force for all properties opened later, until the next such call.
        self.charSet_ = charSet;
    });
}

} // namespace riffmeta::host
