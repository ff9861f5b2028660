// The checked document. A checking host sits in front of the recording
// host: every SO routine call is counted against a bound, tested for the
// shape of the property sequences and, for a text character, compared with
// the file byte that the reader has just returned; a counting HostIo sits in
// front of the MemoryIo and holds its calls to a bound as well.
//
// The bounds, for a file of L bytes (all divisions round down):
//
//   Headers. Every chunk header that the walk hands to a handler lies wholly
//   in the file, and within one walk each header starts at least 8 bytes
//   after the one before (a chunk's end is past its header, and an end that
//   wraps 2^32 ends the walk). Walks nest three deep (the form, a top-level
//   list, a stream list inside "hdrl"), and a nested walk stays inside the
//   chunk that holds it, so each level handles at most L/8 headers:
//       H(L) = 3 * (L/8) + 3.
//
//   Routine calls of one section: 2 opening calls and 1 break; at most 38
//   per handled header (two numeric properties of 19 calls, or a text's two
//   tags and two character-set calls); one character per text byte, and no
//   byte of the file belongs to two texts:
//       R(L) = 3 + 38 * H(L) + L.
//
//   Both H and R rest on each nested walk staying inside the chunk that
//   holds it, and on texts stopping at their list's end: a list whose last
//   chunk read past its end would be read again by the enclosing walk, at a
//   cost quadratic in the file's length (fuzz/regressions/overrunning-*).
//
//   A sparse file (a few pieces near 0 and near 4 GiB, zeros between) is held
//   to these bounds for L = kSparseReadBudget + the buffer's capacity: its
//   Reads deliver no more than that in a section, so the walk can see no
//   more distinct bytes.
//
//   Host IO calls from open to close, when every Read delivers at least m
//   bytes: the open's Seek, Tell and Seek (3); S = 2 * H(L) + 2 seeks (the
//   walk's two, and per header a step over leading fields and the seek to
//   its end), each at most one Seek and one refill; refills of used-up
//   buffers, at most B/m + 1 for B = 16 * H(L) + L + 4 bytes read (16 per
//   header outside texts, the text bytes, the form size); reads past the end
//   of the file, at most 10 per handled header (8 of a character code and 2
//   of a Unicode unit), 8 per walk for its header cut short and 4 for the
//   form size; a refill is at most 4 calls (GetInfo, Tell, Seek, Read):
//       I(L, m) = 3 + 5 * S + 4 * (B/m + 1) + 4 * (18 * H(L) + 12).
#include "harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "input/buf_stream.h"
#include "platform/process_heap_control.h"
#include "recording_host.h"
#include <riffmeta/nuvex.h>

namespace riffmeta::fuzz {

uint64_t MaxChunkHeaders(uint64_t fileLength) { return 3 * (fileLength / 8) + 3; }

uint64_t MaxRoutineCalls(uint64_t fileLength) { return 3 + 38 * MaxChunkHeaders(fileLength) + fileLength; }

uint64_t MaxIoCalls(uint64_t fileLength, uint64_t minBytesPerRead)
{
    uint64_t headers = MaxChunkHeaders(fileLength);
    uint64_t seeks = 2 * headers + 2;
    uint64_t bytesRead = 16 * headers + fileLength + 4;
    uint64_t perRead = minBytesPerRead == 0 ? 1 : minBytesPerRead;
    return 3 + 5 * seeks + 4 * (bytesRead / perRead + 1) + 4 * (18 * headers + 12);
}

namespace {

using test::Fault;
using test::FaultKind;
using test::IoOp;
using test::MemoryIo;
using test::RecordingHost;

bool IsPropertyNumber(uint32_t number, bool extended)
{
    static const uint32_t kNumbers[] = {165, 168, 170, 171, 172, 178, 180, 186, 187, 193, 196, 198, 203, 204};
    for (uint32_t n : kNumbers)
        if (n == number) return true;
    if (extended && number >= SO_PROPERTY_TEXT_CUT && number <= SO_PROPERTY_DS64_SAMPLE_COUNT) return true;
    if (extended && number >= SO_PROPERTY_DESCRIPTION && number <= SO_PROPERTY_CODING_HISTORY) return true;
    if (extended && number == SO_PROPERTY_IXML) return true;
    static const uint32_t kAviNumbers[] = {
        SO_PROPERTY_AVI_MICROSECONDS_PER_FRAME, SO_PROPERTY_AVI_TOTAL_FRAMES,       SO_PROPERTY_AVI_STREAM_COUNT,
        SO_PROPERTY_AVI_ODML_TOTAL_FRAMES,      SO_PROPERTY_AVI_DATE_TIME,          SO_PROPERTY_AVI_STREAM_TYPE,
        SO_PROPERTY_AVI_STREAM_HANDLER,         SO_PROPERTY_AVI_STREAM_SCALE,       SO_PROPERTY_AVI_STREAM_RATE,
        SO_PROPERTY_AVI_STREAM_START,           SO_PROPERTY_AVI_STREAM_LENGTH,      SO_PROPERTY_AVI_STREAM_SAMPLE_SIZE,
        SO_PROPERTY_AVI_VIDEO_BIT_COUNT,        SO_PROPERTY_AVI_VIDEO_COMPRESSION,  SO_PROPERTY_AVI_AUDIO_FORMAT_TAG,
        SO_PROPERTY_AVI_AUDIO_BYTE_RATE,        SO_PROPERTY_AVI_AUDIO_BLOCK_ALIGN,  SO_PROPERTY_AVI_AUDIO_BITS_PER_SAMPLE};
    for (uint32_t n : kAviNumbers)
        if (extended && n == number) return true;
    if (extended && number >= SO_PROPERTY_ID3_TITLE && number <= SO_PROPERTY_ID3_ALBUM_ARTIST) return true;
    return number >= 207 && number <= 225;
}

// The state that the checking routines reach through userData1.
struct Checker {
    const MemoryIo* file = nullptr;
    BufStream* stream = nullptr;
    bool abortOnViolation = false;
    bool checkOrigin = true; // text characters must be the bytes just read
    bool extended = false;   // option 113 is set: the text-cut marker may come
    std::string violation;
    // Per section:
    uint64_t calls = 0;
    uint64_t limit = 0;
    bool swallowing = false; // after a violation: stop recording
    uint32_t charSet = SO_CHARSET_DEFAULT;
    uint32_t nextField = 0;
    std::vector<std::pair<uint32_t, uint32_t>> openTags; // code, id
    bool propertyHasField = false;                       // the open property is numeric
    uint32_t openProperty = 0;                           // the open property's number
    uint32_t propertyChars = 0;                          // text characters sent in it
    bool lastClosedText = false;                         // the last call closed a text property
    bool inId3Text = false;                              // the open property is an ID3 frame's text
};

void Violate(Checker* c, const std::string& what)
{
    if (c->violation.empty()) c->violation = what;
    if (c->abortOnViolation) {
        std::fprintf(stderr, "riffmeta fuzz check failed: %s\n", what.c_str());
        std::abort();
    }
    c->swallowing = true;
}

// Counts the call; false when it is not to be recorded.
bool Admit(Checker* c)
{
    c->lastClosedText = false;
    if (++c->calls > c->limit && !c->swallowing)
        Violate(c, "more than " + std::to_string(c->limit) + " routine calls in one section");
    return !c->swallowing;
}

Checker* Of(void* user1) { return static_cast<Checker*>(user1); }

template <typename Fn>
Fn RecorderOf(SoRoutineId id)
{
    return reinterpret_cast<Fn>(RecordingHost::Recorder(id));
}

bool TopIs(const Checker* c, uint32_t code) { return !c->openTags.empty() && c->openTags.back().first == code; }

// An ID3 text's character may also be a big-endian unit of the last two
// bytes, the UTF-8 character that ends with the last byte (a surrogate of
// one past U+FFFF), or U+FFFD for a broken sequence.
bool Id3Decoding(const Checker* c, uint16_t code, int64_t next)
{
    if (code == 0xFFFD) return true;
    auto byteAt = [&](int64_t p) { return p >= 0 ? c->file->ByteAt(p) : 0x100; };
    if (next >= 2 && code == static_cast<uint16_t>(byteAt(next - 2) * 256 + byteAt(next - 1))) return true;
    for (int length = 2; length <= 4; ++length) {
        int lead = byteAt(next - length);
        if (lead > 0xFF || (lead & (0xFF << (7 - length))) != (0xFF << (8 - length) & 0xFF)) continue;
        uint32_t point = static_cast<uint32_t>(lead & (0x7F >> length));
        for (int k = length - 1; k >= 1; --k) point = point << 6 | (byteAt(next - k) & 0x3F);
        if (length < 4 && code == point) return true;
        if (length == 4 && point >= 0x10000) {
            point -= 0x10000;
            if (code == 0xD800 + (point >> 10) || code == 0xDC00 + (point & 0x3FF)) return true;
        }
    }
    return false;
}

// A text character must be the file byte (or, in a Unicode comment, the
// two file bytes) that the reader returned last: never one from past the
// end of the file, never one from elsewhere.
void CheckTextChar(Checker* c, uint16_t code)
{
    int64_t next = BufTell64(c->stream);
    int64_t length = c->file->Size();
    auto byteAt = [&](int64_t p) { return c->file->ByteAt(p); };
    if (next < 1 || next - 1 >= length) {
        Violate(c, "text character read from past the end of the file (reader at " + std::to_string(next) + ")");
        return;
    }
    // 32-bit positions reach no text past 4 GiB: one read there came from a
    // walk that went past the last position it can name.
    if (next - 1 > int64_t{UINT32_MAX}) {
        Violate(c, "text character read from past 4 GiB (reader at " + std::to_string(next) + ")");
        return;
    }
    // The UMID's characters are the hex digits of the 64 bytes just read,
    // two for each, in file order.
    if (c->openProperty == SO_PROPERTY_UMID) {
        uint32_t digit = c->propertyChars++;
        int64_t at = next - 64 + digit / 2;
        int nibble = at < 0 || digit >= 128 ? -1 : (digit % 2 == 0 ? byteAt(at) >> 4 : byteAt(at) & 0xF);
        if (nibble < 0 || code != static_cast<uint16_t>("0123456789ABCDEF"[nibble]))
            Violate(c, "UMID character " + std::to_string(code) + " is not a hex digit of the bytes just read");
        return;
    }
    bool asByte = code == byteAt(next - 1);
    bool asUnit = c->charSet == SO_CHARSET_UNICODE && next >= 2 &&
                  code == static_cast<uint16_t>(byteAt(next - 1) * 256 + byteAt(next - 2));
    if (!asByte && !asUnit && !(c->inId3Text && Id3Decoding(c, code, next)))
        Violate(c, "text character " + std::to_string(code) + " is not the byte just read");
}

void CheckTextCharRoutine(uint16_t code, void* u1, void* u2)
{
    Checker* c = Of(u1);
    if (!Admit(c)) return;
    if (!TopIs(c, SO_TAG_PROPERTY)) Violate(c, "text character outside a property");
    if (code == 0) Violate(c, "text character 0");
    if (c->checkOrigin) CheckTextChar(c, code);
    RecorderOf<SoTextCharFn>(SO_ROUTINE_TEXT_CHAR)(code, u1, u2);
}

void CheckFillChar(uint16_t code, void* u1, void* u2)
{
    Checker* c = Of(u1);
    if (!Admit(c)) return;
    if (!TopIs(c, SO_TAG_FIELD) || code != SO_FILL_CODE) Violate(c, "fill character out of place");
    RecorderOf<SoFillCharFn>(SO_ROUTINE_FILL_CHAR)(code, u1, u2);
}

void CheckBreak(uint16_t kind, uintptr_t zero, void* u1, void* u2)
{
    Checker* c = Of(u1);
    if (!Admit(c)) return;
    if (!c->openTags.empty() || kind != 2 || zero != 0) Violate(c, "break out of place");
    RecorderOf<SoBreakFn>(SO_ROUTINE_BREAK)(kind, zero, u1, u2);
}

void CheckSectionKind(uint32_t kind, uintptr_t z1, uintptr_t z2, void* u1, void* u2)
{
    Checker* c = Of(u1);
    if (!Admit(c)) return;
    if (!c->openTags.empty() || kind != VW_FILE_KIND || z1 != 0 || z2 != 0) Violate(c, "section kind out of place");
    RecorderOf<SoSectionKindFn>(SO_ROUTINE_SECTION_KIND)(kind, z1, z2, u1, u2);
}

void CheckTagBegin(uint32_t code, uint32_t id, const void* data, void* u1, void* u2)
{
    Checker* c = Of(u1);
    bool afterText = c->lastClosedText;
    if (!Admit(c)) return;
    if (code == SO_TAG_PROPERTY) {
        uint32_t cell = 0;
        if (data != nullptr) std::memcpy(&cell, data, sizeof cell);
        if (!c->openTags.empty() || data == nullptr || cell != id || !IsPropertyNumber(id, c->extended))
            Violate(c, "property tag " + std::to_string(id) + " out of place");
        // The text-cut marker qualifies the text just before it.
        if (id == SO_PROPERTY_TEXT_CUT && !afterText) Violate(c, "text-cut marker not right after a text");
        c->propertyHasField = false;
        c->openProperty = id;
        c->propertyChars = 0;
        c->inId3Text = id >= SO_PROPERTY_ID3_TITLE && id <= SO_PROPERTY_ID3_ALBUM_ARTIST;
    } else if (code == SO_TAG_FIELD) {
        if (!TopIs(c, SO_TAG_PROPERTY) || data != nullptr || id != c->nextField)
            Violate(c, "field tag " + std::to_string(id) + " out of place");
        ++c->nextField;
        c->propertyHasField = true;
    } else {
        Violate(c, "unknown tag code");
    }
    c->openTags.emplace_back(code, id);
    RecorderOf<SoTagBeginFn>(SO_ROUTINE_TAG_BEGIN)(code, id, data, u1, u2);
}

void CheckTagEnd(uint32_t code, uint32_t id, void* u1, void* u2)
{
    Checker* c = Of(u1);
    if (!Admit(c)) return;
    if (c->openTags.empty() || c->openTags.back() != std::make_pair(code, id))
        Violate(c, "tag end " + std::to_string(id) + " matches no open tag");
    else
        c->openTags.pop_back();
    if (code == SO_TAG_PROPERTY) c->lastClosedText = !c->propertyHasField;
    RecorderOf<SoTagEndFn>(SO_ROUTINE_TAG_END)(code, id, u1, u2);
}

void CheckFieldLink(uint32_t kind, uintptr_t zero, uint32_t field, void* u1, void* u2)
{
    Checker* c = Of(u1);
    if (!Admit(c)) return;
    if (!TopIs(c, SO_TAG_PROPERTY) || kind != 2 || zero != 0 || field + 1 != c->nextField)
        Violate(c, "field link out of place");
    RecorderOf<SoFieldLinkFn>(SO_ROUTINE_FIELD_LINK)(kind, zero, field, u1, u2);
}

void CheckFieldData(uint16_t kind, uintptr_t zero, const void* record, void* u1, void* u2)
{
    Checker* c = Of(u1);
    if (!Admit(c)) return;
    SoNumberRecord copy = {1, 1, 1};
    if (record != nullptr) std::memcpy(&copy, record, sizeof copy);
    // Only the numbers that may pass 32 bits have an upper half.
    uint32_t property = c->openProperty;
    bool wide = c->extended && (property == SO_PROPERTY_TIME_REFERENCE || property == SO_PROPERTY_DATA_SIZE ||
                                property == SO_PROPERTY_DS64_FORM_SIZE || property == SO_PROPERTY_DS64_SAMPLE_COUNT);
    if (!TopIs(c, SO_TAG_PROPERTY) || kind != 1 || zero != 0 || record == nullptr || (copy.zero1 != 0 && !wide) ||
        copy.zero2 != 0)
        Violate(c, "field data out of place");
    if (!c->openTags.empty() && c->openTags.back().second == SO_PROPERTY_TEXT_CUT && copy.value == 0)
        Violate(c, "text-cut marker of 0 bytes");
    // Cut to the file, whatever a 32- or 64-bit size declared.
    uint64_t value = copy.value | uint64_t{copy.zero1} << 32;
    if (property == SO_PROPERTY_DATA_SIZE && value > static_cast<uint64_t>(c->file->Size()))
        Violate(c, "data size " + std::to_string(value) + " past the end of the file");
    RecorderOf<SoFieldDataFn>(SO_ROUTINE_FIELD_DATA)(kind, zero, record, u1, u2);
}

void CheckCharSet(uint32_t charSet, void* u1, void* u2)
{
    Checker* c = Of(u1);
    if (!Admit(c)) return;
    if (!c->openTags.empty() ||
        (charSet != SO_CHARSET_DEFAULT && charSet != SO_CHARSET_JIS && charSet != SO_CHARSET_UNICODE))
        Violate(c, "character set out of place");
    c->charSet = charSet;
    RecorderOf<SoCharSetFn>(SO_ROUTINE_CHAR_SET)(charSet, u1, u2);
}

void InstallChecker(FilterProc* proc)
{
    VwSetSoRtn(SO_ROUTINE_TEXT_CHAR, reinterpret_cast<SoRoutine>(static_cast<SoTextCharFn>(CheckTextCharRoutine)),
               proc);
    VwSetSoRtn(SO_ROUTINE_FILL_CHAR, reinterpret_cast<SoRoutine>(static_cast<SoFillCharFn>(CheckFillChar)), proc);
    VwSetSoRtn(SO_ROUTINE_BREAK, reinterpret_cast<SoRoutine>(static_cast<SoBreakFn>(CheckBreak)), proc);
    VwSetSoRtn(SO_ROUTINE_SECTION_KIND, reinterpret_cast<SoRoutine>(static_cast<SoSectionKindFn>(CheckSectionKind)),
               proc);
    VwSetSoRtn(SO_ROUTINE_TAG_BEGIN, reinterpret_cast<SoRoutine>(static_cast<SoTagBeginFn>(CheckTagBegin)), proc);
    VwSetSoRtn(SO_ROUTINE_TAG_END, reinterpret_cast<SoRoutine>(static_cast<SoTagEndFn>(CheckTagEnd)), proc);
    VwSetSoRtn(SO_ROUTINE_FIELD_LINK, reinterpret_cast<SoRoutine>(static_cast<SoFieldLinkFn>(CheckFieldLink)), proc);
    VwSetSoRtn(SO_ROUTINE_FIELD_DATA, reinterpret_cast<SoRoutine>(static_cast<SoFieldDataFn>(CheckFieldData)), proc);
    VwSetSoRtn(SO_ROUTINE_CHAR_SET, reinterpret_cast<SoRoutine>(static_cast<SoCharSetFn>(CheckCharSet)), proc);
}

// A HostIo in front of the MemoryIo: counts the filter's calls against the
// bound and notes whether one failed.
struct CountingIo {
    HostIo ops; // first, so that a HostIo* is a CountingIo*
    MemoryIo* inner = nullptr;
    Checker* checker = nullptr;
    uint64_t calls = 0;
    uint64_t limit = 0;
    bool failed = false;
    bool movesAfterRead = false;
    uint64_t readBudget = 0;     // bytes the Reads of a section may deliver; 0: no bound
    uint64_t bytesDelivered = 0; // by the Reads of this section
};

CountingIo* Counting(HostIo* io) { return reinterpret_cast<CountingIo*>(io); }

HostIo* Count(HostIo* io)
{
    CountingIo* self = Counting(io);
    if (++self->calls == self->limit + 1)
        Violate(self->checker, "more than " + std::to_string(self->limit) + " host IO calls in one open");
    return self->inner->io();
}

int32_t Noted(HostIo* io, int32_t result)
{
    if (result != 0) Counting(io)->failed = true;
    return result;
}

int32_t IoClose(HostIo* io)
{
    Violate(Counting(io)->checker, "the filter closed the host's IO object");
    return -1;
}
int32_t IoRead(HostIo* io, uint8_t* buffer, uint32_t count, uint32_t* bytesRead)
{
    HostIo* inner = Count(io);
    CountingIo* self = Counting(io);
    if (self->readBudget != 0 && self->bytesDelivered >= self->readBudget) {
        *bytesRead = 0;
        return Noted(io, -1);
    }
    int32_t result = Noted(io, inner->Read(inner, buffer, count, bytesRead));
    self->bytesDelivered += *bytesRead;
    if (Counting(io)->movesAfterRead) Counting(io)->inner->position = 0;
    return result;
}
int32_t IoWrite(HostIo* io, const uint8_t*, uint32_t, uint32_t*)
{
    Violate(Counting(io)->checker, "the filter wrote");
    return -1;
}
int32_t IoSeek(HostIo* io, uint16_t origin, uint32_t offset)
{
    HostIo* inner = Count(io);
    return Noted(io, inner->Seek(inner, origin, offset));
}
int32_t IoTell(HostIo* io, uint32_t* position)
{
    HostIo* inner = Count(io);
    return Noted(io, inner->Tell(inner, position));
}
int32_t IoGetInfo(HostIo* io, uint32_t query, void* info)
{
    HostIo* inner = Count(io);
    return inner->GetInfo(inner, query, info); // a non-zero answer is no failure
}
int32_t IoOpen(HostIo**, uint32_t, const void*, uint32_t) { return -1; }
int32_t IoSeek64(HostIo* io, uint16_t origin, int64_t offset)
{
    HostIo* inner = Count(io);
    return Noted(io, inner->Seek64(inner, origin, offset));
}
int32_t IoTell64(HostIo* io, int64_t* position)
{
    HostIo* inner = Count(io);
    return Noted(io, inner->Tell64(inner, position));
}

const char* DisplayNameOf(int16_t fileId)
{
    if (fileId == VW_FILE_ID_WAVE) return "Windows Sound";
    if (fileId == VW_FILE_ID_AVI) return "Windows Video";
    return nullptr;
}

void RunOpen(CountingIo& io, Checker& checker, RecordingHost& host, BufStream* stream, FilterProc* proc,
             const RunSetup& setup, uint64_t minBytesPerRead, CheckedRun& run)
{
    // What the walk can see of the file: all of it, or of a sparse file what
    // the Reads of a section may deliver.
    uint64_t length = static_cast<uint64_t>(checker.file->Size());
    if (io.readBudget != 0) length = std::min<uint64_t>(length, io.readBudget + CapacityFor(setup));
    io.calls = 0;
    io.limit = MaxIoCalls(length, minBytesPerRead);
    io.failed = false;

    FileInfo info = {};
    std::memset(info.displayName, 0x5A, sizeof info.displayName);
    info.hostField = 0x600DF00D;
    VwStatus status = VwStreamOpen(stream, setup.fileId, nullptr, &info, proc);
    const char* name = DisplayNameOf(setup.fileId);
    VwStatus expected = name == nullptr ? VW_UNKNOWN_FILE_TYPE : io.failed ? VW_IO_FAILED : VW_OK;
    if (status != expected)
        Violate(&checker, "open returned " + std::to_string(status) + ", expected " + std::to_string(expected));
    if (info.kind != VW_FILE_KIND || info.charSet != SO_CHARSET_DEFAULT || info.hostField != 0x600DF00D)
        Violate(&checker, "open filled the file record wrongly");
    if (name != nullptr ? std::memcmp(info.displayName, name, std::strlen(name) + 1) != 0
                        : static_cast<uint8_t>(info.displayName[0]) != 0x5A)
        Violate(&checker, "open wrote the wrong display name");
    run.openStatus.push_back(status);

    uint8_t savedState[VW_STATE_BYTES];
    VwGetData(savedState, proc);
    auto section = [&] {
        checker.calls = 0;
        checker.limit = MaxRoutineCalls(length);
        checker.swallowing = false;
        checker.charSet = SO_CHARSET_DEFAULT;
        checker.nextField = 0;
        checker.openTags.clear();
        checker.lastClosedText = false;
        io.bytesDelivered = 0;
        if (VwStreamSection(nullptr, proc) != VW_OK) Violate(&checker, "section did not return success");
        if (VwStreamRead(nullptr, proc) != VW_OK) Violate(&checker, "read did not return success");
        if (!checker.openTags.empty()) Violate(&checker, "a tag was left open");
        run.routineCalls = std::max(run.routineCalls, checker.calls);
    };
    section();
    if (setup.sectionAgain) {
        std::vector<std::string> first = test::RenderProperties(host.calls, true);
        VwSetData(savedState, proc);
        size_t from = host.calls.size();
        section();
        std::vector<test::SoCall> again(host.calls.begin() + static_cast<std::ptrdiff_t>(from), host.calls.end());
        host.calls.resize(from);
        // The same walk, unless a fault in the host's IO struck one of them.
        if (setup.fault.nth == 0 && test::RenderProperties(again, true) != first)
            Violate(&checker, "the section run again from the saved state emitted other calls");
    }
    if (VwStreamClose(nullptr, proc) != VW_OK) Violate(&checker, "close did not return success");

    run.ioCalls = std::max(run.ioCalls, io.calls);
    run.properties.push_back(test::RenderProperties(host.calls));
    host.calls.clear();
}

} // namespace

uint32_t CapacityFor(const RunSetup& setup)
{
    if (!setup.bufferKb || *setup.bufferKb == 0) return kBufDefaultCapacity;
    return *setup.bufferKb * 1024;
}

CheckedRun RunChecked(const std::string& file, const RunSetup& setup)
{
    CheckedRun run;
    if (!setup.setOption) {
        // The caller has set options 112 and 113 as bufferKb and extendedProperties say.
    } else {
        if (setup.bufferKb) {
            uint32_t kilobytes = *setup.bufferKb;
            UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, &kilobytes, sizeof kilobytes);
        } else {
            UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, nullptr, 0);
        }
        const uint32_t on = 1;
        UTSetGlobalOption(NUVEX_OPTION_EXTENDED_PROPERTIES, setup.extendedProperties ? &on : nullptr,
                          setup.extendedProperties ? sizeof on : 0);
    }
    uint64_t minBytesPerRead = CapacityFor(setup);
    if (setup.fault.nth != 0 && setup.fault.kind == FaultKind::ShortRead) minBytesPerRead /= 2;

    MemoryIo memory(setup.sparseSize >= 0 ? std::string() : file, setup.has64);
    if (setup.sparseSize >= 0) memory.MakeSparse(setup.sparseSize, setup.sparsePieces);
    memory.fault = setup.fault;
    Checker checker;
    checker.file = &memory;
    checker.abortOnViolation = setup.abortOnViolation;
    checker.extended = setup.extendedProperties;
    CountingIo io;
    io.ops = HostIo{IoClose, IoRead, IoWrite, IoSeek, IoTell, IoGetInfo, IoOpen, IoSeek64, IoTell64};
    io.inner = &memory;
    io.checker = &checker;
    io.movesAfterRead = setup.hostMoves;
    io.readBudget = setup.sparseSize >= 0 ? kSparseReadBudget : 0;
    // A refill whose seek fails reads from wherever the host's object stands:
    // with an object that moves, those are other bytes of the file.
    bool seekFault = setup.fault.nth != 0 && (setup.fault.op == IoOp::Seek || setup.fault.op == IoOp::Seek64);
    checker.checkOrigin = !(setup.hostMoves && seekFault);
    RecordingHost host;

    FilterProc* proc = VwAllocProc();
    run.procAllocated = proc != nullptr;
    if (proc != nullptr) {
        BufStream* stream = nullptr;
        VwLocalUp(&io.ops, &stream, proc);
        run.streamCreated = stream != nullptr;
        InstallChecker(proc);
        VwSetUser(&checker, nullptr, proc);
        checker.stream = stream;
        if (stream != nullptr) {
            for (int i = 0; i < setup.opens; ++i) RunOpen(io, checker, host, stream, proc, setup, minBytesPerRead, run);
            HostIo* back = nullptr;
            VwLocalDown(stream, &back);
            if (back != &io.ops) Violate(&checker, "teardown handed back another IO object");
        }
        VwFreeProc(proc);
    }
    // Opening the same file again finds the same properties.
    for (size_t i = 1; i < run.properties.size(); ++i)
        if (run.properties[i] != run.properties[0]) Violate(&checker, "a second open yielded other properties");
    for (int op = 0; op < test::kIoOpCount; ++op) run.callsByOp[op] = memory.counts[op];
    run.violation = checker.violation;
    return run;
}

RunSetup DecodeSetup(uint8_t selector)
{
    static const int16_t kFileIds[4] = {VW_FILE_ID_WAVE, VW_FILE_ID_AVI, 1702, VW_FILE_ID_WAVE};
    RunSetup setup;
    setup.fileId = kFileIds[selector & 3];
    if ((selector & 3) == 3) setup.sparseSize = 0; // DecodeSparse gives the layout
    switch ((selector >> 2) & 3) {
    case 0: setup.bufferKb.reset(); break;
    case 1: setup.bufferKb = 1; break;
    case 2: setup.bufferKb = 16; break;
    case 3:
        setup.bufferKb = 0;
        setup.extendedProperties = true;
        break;
    }
    setup.has64 = (selector & 0x10) == 0;
    setup.opens = (selector & 0x20) != 0 ? 2 : 1;
    setup.sectionAgain = (selector & 0x40) != 0;
    setup.hostMoves = (selector & 0x80) != 0;
    return setup;
}

namespace {

constexpr size_t kSparsePrefixBytes = 7; // flags, head length, distance

} // namespace

void DecodeSparse(const uint8_t* data, size_t size, RunSetup& setup)
{
    uint8_t prefix[kSparsePrefixBytes] = {};
    std::memcpy(prefix, data, std::min(size, kSparsePrefixBytes));
    size_t rest = size > kSparsePrefixBytes ? size - kSparsePrefixBytes : 0;
    const char* bytes = reinterpret_cast<const char*>(data) + (size - rest);
    size_t headLength = std::min<size_t>(rest, prefix[1] | prefix[2] << 8);
    uint32_t distance = static_cast<uint32_t>(prefix[3]) | static_cast<uint32_t>(prefix[4]) << 8 |
                        static_cast<uint32_t>(prefix[5]) << 16 | static_cast<uint32_t>(prefix[6]) << 24;
    int64_t tailAt = (int64_t{1} << 32) - distance;
    std::string head(bytes, headLength);
    std::string tail(bytes + headLength, rest - headLength);
    setup.extendedProperties = setup.extendedProperties || (prefix[0] & 1) != 0;
    setup.sparseSize = std::max<int64_t>(static_cast<int64_t>(head.size()), tailAt + static_cast<int64_t>(tail.size()));
    setup.sparsePieces = {{0, std::move(head)}, {tailAt, std::move(tail)}};
}

void RunFuzzInput(const uint8_t* data, size_t size)
{
    if (size == 0) return;
    RunSetup setup = DecodeSetup(data[0]);
    setup.abortOnViolation = true;
    std::string file;
    if (setup.sparseSize >= 0)
        DecodeSparse(data + 1, size - 1, setup);
    else
        file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    ProcessHeapCounts before = ProcessHeapGetCounts();
    RunChecked(file, setup); // aborts on a violated check
    ProcessHeapCounts after = ProcessHeapGetCounts();
    if (after.allocations - before.allocations != after.releases - before.releases) {
        std::fprintf(stderr, "riffmeta fuzz check failed: %llu heap blocks taken, %llu released\n",
                     static_cast<unsigned long long>(after.allocations - before.allocations),
                     static_cast<unsigned long long>(after.releases - before.releases));
        std::abort();
    }
}

} // namespace riffmeta::fuzz
