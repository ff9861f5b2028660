/*
 * Stores the calls a filter makes to its SO routines and turns them into text that tests compare.
 * Each Rec function has the signature of one routine and passes its arguments to Record, which
 * appends them to the current host of the calling thread. Constructing a host makes it current,
 * Install registers the recorders with a filter, and RenderProperties or FormatCall later read the
 * stored calls. The filter must run on the thread that constructed the host and while that host
 * lives, or its calls do not reach it.
 */
#include "recording_host.h"

#include <cstdio>
#include <cstring>

namespace riffmeta::test {

namespace {

// Recorders find their host through the thread's current one, so that the
// user values stay free for the tests to set.
thread_local RecordingHost* current = nullptr;

void Record(SoRoutineId id, std::vector<uint64_t> args, void* user1, void* user2, std::vector<uint32_t> data = {})
{
    // A routine called while the thread has no current host, for example after the host is
    // destroyed, leaves no trace.
    if (current == nullptr) return;
    current->calls.push_back(SoCall{id, std::move(args), user1, user2, std::move(data)});
}

void RecTextChar(uint16_t code, void* u1, void* u2) { Record(SO_ROUTINE_TEXT_CHAR, {code}, u1, u2); }
void RecFillChar(uint16_t code, void* u1, void* u2) { Record(SO_ROUTINE_FILL_CHAR, {code}, u1, u2); }
void RecBreak(uint16_t kind, uintptr_t zero, void* u1, void* u2) { Record(SO_ROUTINE_BREAK, {kind, zero}, u1, u2); }
void RecSectionKind(uint32_t kind, uintptr_t z1, uintptr_t z2, void* u1, void* u2)
{
    Record(SO_ROUTINE_SECTION_KIND, {kind, z1, z2}, u1, u2);
}
void RecTagBegin(uint32_t code, uint32_t id, const void* data, void* u1, void* u2)
{
    std::vector<uint32_t> cell;
    // The cell is read during the call, since the caller may change or reuse it afterwards. The
    // third argument records whether a pointer came at all, so a null pointer stays distinct from
    // a cell that holds 0.
    if (data != nullptr) {
        uint32_t value;
        std::memcpy(&value, data, sizeof value);
        cell.push_back(value);
    }
    Record(SO_ROUTINE_TAG_BEGIN, {code, id, data != nullptr ? 1u : 0u}, u1, u2, cell);
}
void RecTagEnd(uint32_t code, uint32_t id, void* u1, void* u2) { Record(SO_ROUTINE_TAG_END, {code, id}, u1, u2); }
void RecFieldLink(uint32_t kind, uintptr_t zero, uint32_t field, void* u1, void* u2)
{
    Record(SO_ROUTINE_FIELD_LINK, {kind, zero, field}, u1, u2);
}
void RecFieldData(uint16_t kind, uintptr_t zero, const void* record, void* u1, void* u2)
{
    // Copied at once and bytewise, so neither the lifetime nor the alignment of the caller's
    // record matters later. The pointer must lead to a whole SoNumberRecord.
    SoNumberRecord copy;
    std::memcpy(&copy, record, sizeof copy);
    Record(SO_ROUTINE_FIELD_DATA, {kind, zero}, u1, u2, {copy.value, copy.zero1, copy.zero2});
}
void RecCharSet(uint32_t charSet, void* u1, void* u2) { Record(SO_ROUTINE_CHAR_SET, {charSet}, u1, u2); }

// Install walks this list, so an id added here also needs a case in Recorder, which otherwise
// yields a null routine, and one in RoutineName, which otherwise yields "?".
const SoRoutineId kRecorded[] = {SO_ROUTINE_TEXT_CHAR,    SO_ROUTINE_FILL_CHAR,  SO_ROUTINE_BREAK,
                                 SO_ROUTINE_SECTION_KIND, SO_ROUTINE_TAG_BEGIN,  SO_ROUTINE_TAG_END,
                                 SO_ROUTINE_FIELD_LINK,   SO_ROUTINE_FIELD_DATA, SO_ROUTINE_CHAR_SET};

const char* RoutineName(SoRoutineId id)
{
    switch (id) {
    case SO_ROUTINE_TEXT_CHAR: return "TextChar";
    case SO_ROUTINE_FILL_CHAR: return "FillChar";
    case SO_ROUTINE_BREAK: return "Break";
    case SO_ROUTINE_SECTION_KIND: return "SectionKind";
    case SO_ROUTINE_TAG_BEGIN: return "TagBegin";
    case SO_ROUTINE_TAG_END: return "TagEnd";
    case SO_ROUTINE_FIELD_LINK: return "FieldLink";
    case SO_ROUTINE_FIELD_DATA: return "FieldData";
    case SO_ROUTINE_CHAR_SET: return "CharSet";
    default: return "?";
    }
}

std::string Hex(uint64_t v)
{
    // A 64-bit value takes at most 16 hex digits and the terminator; 187 becomes "BB".
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(v));
    return text;
}

} // namespace

// The newest host on a thread takes over from an earlier one, which does not become current again
// when the newer one goes.
RecordingHost::RecordingHost() { current = this; }
RecordingHost::~RecordingHost()
{
    // An older host that dies must not disconnect a newer one that has replaced it.
    if (current == this) current = nullptr;
}

SoRoutine RecordingHost::Recorder(SoRoutineId id)
{
    // The static_cast makes the compiler check each recorder against its routine's declared type
    // before the reinterpret_cast erases that type.
    switch (id) {
    case SO_ROUTINE_TEXT_CHAR: return reinterpret_cast<SoRoutine>(static_cast<SoTextCharFn>(RecTextChar));
    case SO_ROUTINE_FILL_CHAR: return reinterpret_cast<SoRoutine>(static_cast<SoFillCharFn>(RecFillChar));
    case SO_ROUTINE_BREAK: return reinterpret_cast<SoRoutine>(static_cast<SoBreakFn>(RecBreak));
    case SO_ROUTINE_SECTION_KIND: return reinterpret_cast<SoRoutine>(static_cast<SoSectionKindFn>(RecSectionKind));
    case SO_ROUTINE_TAG_BEGIN: return reinterpret_cast<SoRoutine>(static_cast<SoTagBeginFn>(RecTagBegin));
    case SO_ROUTINE_TAG_END: return reinterpret_cast<SoRoutine>(static_cast<SoTagEndFn>(RecTagEnd));
    case SO_ROUTINE_FIELD_LINK: return reinterpret_cast<SoRoutine>(static_cast<SoFieldLinkFn>(RecFieldLink));
    case SO_ROUTINE_FIELD_DATA: return reinterpret_cast<SoRoutine>(static_cast<SoFieldDataFn>(RecFieldData));
    case SO_ROUTINE_CHAR_SET: return reinterpret_cast<SoRoutine>(static_cast<SoCharSetFn>(RecCharSet));
    default: return nullptr;
    }
}

void RecordingHost::Install(FilterProc* proc, VwSetSoRtnFn setSoRtn) const
{
    for (SoRoutineId id : kRecorded) setSoRtn(id, Recorder(id), proc);
}

// Numbers are in hex, and the data words follow in brackets: TagBegin with code A0010004, id 187
// and a cell of 187 gives "TagBegin(A0010004, BB, 1 [BB])". The user values are left out.
std::string FormatCall(const SoCall& call)
{
    std::string out = RoutineName(call.routine);
    out += "(";
    for (size_t i = 0; i < call.args.size(); ++i) {
        if (i > 0) out += ", ";
        out += Hex(call.args[i]);
    }
    for (uint32_t word : call.data) out += " [" + Hex(word) + "]";
    out += ")";
    return out;
}

std::vector<std::string> RenderProperties(const std::vector<SoCall>& calls, bool withFields)
{
    std::vector<std::string> out;
    size_t i = 0;
    // False past the end as well, so a sequence that is cut short counts as malformed and the
    // lookahead needs no bounds checks of its own.
    auto is = [&](size_t k, SoRoutineId id) { return k < calls.size() && calls[k].routine == id; };
    while (i < calls.size()) {
        const SoCall& call = calls[i];
        if (call.routine == SO_ROUTINE_SECTION_KIND) {
            ++i;
            // Only the default character set belongs to the section's opening; a different one
            // stays in place and gets its own "charset" line.
            if (is(i, SO_ROUTINE_CHAR_SET) && calls[i].args[0] == SO_CHARSET_DEFAULT) ++i;
            continue;
        }
        if (call.routine == SO_ROUTINE_CHAR_SET) {
            out.push_back("charset " + Hex(call.args[0]));
            ++i;
            continue;
        }
        if (call.routine == SO_ROUTINE_BREAK) {
            out.push_back("break");
            ++i;
            continue;
        }
        if (call.routine == SO_ROUTINE_TAG_BEGIN && call.args[0] == SO_TAG_PROPERTY) {
            uint64_t number = call.args[1];
            ++i;
            if (is(i, SO_ROUTINE_TAG_BEGIN) && calls[i].args[0] == SO_TAG_FIELD) {
                // A numeric property: field tag, fills, field end, link, data, end.
                uint64_t field = calls[i].args[1];
                size_t k = i + 1;
                while (is(k, SO_ROUTINE_FILL_CHAR)) ++k;
                if (is(k, SO_ROUTINE_TAG_END) && is(k + 1, SO_ROUTINE_FIELD_LINK) && is(k + 2, SO_ROUTINE_FIELD_DATA) &&
                    is(k + 3, SO_ROUTINE_TAG_END)) {
                    // An extended number's second word holds its upper 32 bits.
                    const std::vector<uint32_t>& record = calls[k + 2].data;
                    uint64_t value = record[0];
                    // For an extended number, the words 1 and 2 give 1 + 2 * 2^32 = 8589934593;
                    // for a base property the second word is ignored.
                    if (number >= SO_PROPERTY_EXTENDED_FIRST) value |= uint64_t{record[1]} << 32;
                    std::string line = std::to_string(number) + " = " + std::to_string(value);
                    if (withFields) line += " #" + std::to_string(field);
                    out.push_back(line);
                    i = k + 4;
                    continue;
                }
                // Reading resumes at the first call after the fills, so the calls that broke the
                // pattern are rendered in their turn.
                out.push_back("? numeric " + std::to_string(number));
                i = k;
                continue;
            }
            std::string text;
            while (is(i, SO_ROUTINE_TEXT_CHAR)) {
                uint64_t code = calls[i].args[0];
                // Quotes and backslashes are escaped too, so a text cannot be mistaken for its own
                // delimiters: code 0x22 becomes \x{22}.
                if (code >= 0x20 && code <= 0x7E && code != '\\' && code != '"')
                    text += static_cast<char>(code);
                else
                    text += "\\x{" + Hex(code) + "}";
                ++i;
            }
            // The end tag must carry the id of the property that was opened. Otherwise the text
            // collected so far is dropped for a "?" line, and the call at i is handled by the next
            // round.
            if (is(i, SO_ROUTINE_TAG_END) && calls[i].args[1] == number) {
                out.push_back(std::to_string(number) + " \"" + text + "\"");
                ++i;
            } else {
                out.push_back("? text " + std::to_string(number));
            }
            continue;
        }
        out.push_back("? " + FormatCall(call));
        ++i;
    }
    return out;
}

} // namespace riffmeta::test
