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
    if (current == nullptr) return;
    current->calls.push_back(SoCall{id, std::move(args), user1, user2, std::move(data)});
}

void RecTextChar(uint16_t code, void* u1, void* u2) { Record(SoTextChar, {code}, u1, u2); }
void RecFillChar(uint16_t code, void* u1, void* u2) { Record(SoFillChar, {code}, u1, u2); }
void RecBreak(uint16_t kind, uintptr_t zero, void* u1, void* u2) { Record(SoBreak, {kind, zero}, u1, u2); }
void RecSectionKind(uint32_t kind, uintptr_t z1, uintptr_t z2, void* u1, void* u2)
{
    Record(SoSectionKind, {kind, z1, z2}, u1, u2);
}
void RecTagBegin(uint32_t code, uint32_t id, const void* data, void* u1, void* u2)
{
    std::vector<uint32_t> cell;
    if (data != nullptr) {
        uint32_t value;
        std::memcpy(&value, data, sizeof value);
        cell.push_back(value);
    }
    Record(SoTagBegin, {code, id, data != nullptr ? 1u : 0u}, u1, u2, cell);
}
void RecTagEnd(uint32_t code, uint32_t id, void* u1, void* u2) { Record(SoTagEnd, {code, id}, u1, u2); }
void RecFieldLink(uint32_t kind, uintptr_t zero, uint32_t field, void* u1, void* u2)
{
    Record(SoFieldLink, {kind, zero, field}, u1, u2);
}
void RecFieldData(uint16_t kind, uintptr_t zero, const void* record, void* u1, void* u2)
{
    SoNumberRecord copy;
    std::memcpy(&copy, record, sizeof copy);
    Record(SoFieldData, {kind, zero}, u1, u2, {copy.value, copy.zero1, copy.zero2});
}
void RecCharSet(uint32_t charSet, void* u1, void* u2) { Record(SoCharSet, {charSet}, u1, u2); }

const SoRoutineId kRecorded[] = {SoTextChar, SoFillChar,  SoBreak,     SoSectionKind, SoTagBegin,
                                 SoTagEnd,   SoFieldLink, SoFieldData, SoCharSet};

const char* RoutineName(SoRoutineId id)
{
    switch (id) {
    case SoTextChar: return "TextChar";
    case SoFillChar: return "FillChar";
    case SoBreak: return "Break";
    case SoSectionKind: return "SectionKind";
    case SoTagBegin: return "TagBegin";
    case SoTagEnd: return "TagEnd";
    case SoFieldLink: return "FieldLink";
    case SoFieldData: return "FieldData";
    case SoCharSet: return "CharSet";
    default: return "?";
    }
}

std::string Hex(uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(v));
    return text;
}

} // namespace

RecordingHost::RecordingHost() { current = this; }
RecordingHost::~RecordingHost()
{
    if (current == this) current = nullptr;
}

SoRoutine RecordingHost::Recorder(SoRoutineId id)
{
    switch (id) {
    case SoTextChar: return reinterpret_cast<SoRoutine>(static_cast<SoTextCharFn>(RecTextChar));
    case SoFillChar: return reinterpret_cast<SoRoutine>(static_cast<SoFillCharFn>(RecFillChar));
    case SoBreak: return reinterpret_cast<SoRoutine>(static_cast<SoBreakFn>(RecBreak));
    case SoSectionKind: return reinterpret_cast<SoRoutine>(static_cast<SoSectionKindFn>(RecSectionKind));
    case SoTagBegin: return reinterpret_cast<SoRoutine>(static_cast<SoTagBeginFn>(RecTagBegin));
    case SoTagEnd: return reinterpret_cast<SoRoutine>(static_cast<SoTagEndFn>(RecTagEnd));
    case SoFieldLink: return reinterpret_cast<SoRoutine>(static_cast<SoFieldLinkFn>(RecFieldLink));
    case SoFieldData: return reinterpret_cast<SoRoutine>(static_cast<SoFieldDataFn>(RecFieldData));
    case SoCharSet: return reinterpret_cast<SoRoutine>(static_cast<SoCharSetFn>(RecCharSet));
    default: return nullptr;
    }
}

void RecordingHost::Install(FilterProc* proc, VwSetSoRtnFn setSoRtn) const
{
    for (SoRoutineId id : kRecorded) setSoRtn(id, Recorder(id), proc);
}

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
    auto is = [&](size_t k, SoRoutineId id) { return k < calls.size() && calls[k].routine == id; };
    while (i < calls.size()) {
        const SoCall& call = calls[i];
        if (call.routine == SoSectionKind) {
            ++i;
            if (is(i, SoCharSet) && calls[i].args[0] == CharSetDefault) ++i;
            continue;
        }
        if (call.routine == SoCharSet) {
            out.push_back("charset " + Hex(call.args[0]));
            ++i;
            continue;
        }
        if (call.routine == SoBreak) {
            out.push_back("break");
            ++i;
            continue;
        }
        if (call.routine == SoTagBegin && call.args[0] == TagProperty) {
            uint64_t number = call.args[1];
            ++i;
            if (is(i, SoTagBegin) && calls[i].args[0] == TagField) {
                // A numeric property: field tag, fills, field end, link, data, end.
                uint64_t field = calls[i].args[1];
                size_t k = i + 1;
                while (is(k, SoFillChar)) ++k;
                if (is(k, SoTagEnd) && is(k + 1, SoFieldLink) && is(k + 2, SoFieldData) && is(k + 3, SoTagEnd)) {
                    std::string line = std::to_string(number) + " = " + std::to_string(calls[k + 2].data[0]);
                    if (withFields) line += " #" + std::to_string(field);
                    out.push_back(line);
                    i = k + 4;
                    continue;
                }
                out.push_back("? numeric " + std::to_string(number));
                i = k;
                continue;
            }
            std::string text;
            while (is(i, SoTextChar)) {
                uint64_t code = calls[i].args[0];
                if (code >= 0x20 && code <= 0x7E && code != '\\' && code != '"')
                    text += static_cast<char>(code);
                else
                    text += "\\x{" + Hex(code) + "}";
                ++i;
            }
            if (is(i, SoTagEnd) && calls[i].args[1] == number) {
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
