// The SO routine table of a FilterProc and typed calls into it. Each called
// routine is cast back to its own type; entries the host left alone hold a
// no-op of that same type, so no call needs a test.
#ifndef RIFFMETA_SO_TABLE_H
#define RIFFMETA_SO_TABLE_H

#include "common/filter_proc.h"

// True for the routine numbers that have an entry: 1 to 123 but 119 and 120.
constexpr bool SoHasEntry(SoRoutineId id)
{
    return id >= 1 && id <= SO_ROUTINE_MAX && (id < SO_ROUTINE_NO_ENTRY_FIRST || id > SO_ROUTINE_NO_ENTRY_LAST);
}

// The no-op routine for entry `id`, of the type that the filter calls it with.
SoRoutine SoNoOpRoutine(SoRoutineId id);

// Sets every entry of the table to its no-op routine.
void SoTableReset(FilterProc* proc);

template <typename Fn>
inline Fn SoEntry(const FilterProc* proc, SoRoutineId id)
{
    return reinterpret_cast<Fn>(proc->soRoutines[id]);
}

inline void CallSoTextChar(FilterProc* proc, uint16_t code)
{
    SoEntry<SoTextCharFn>(proc, SO_ROUTINE_TEXT_CHAR)(code, proc->userData1, proc->userData2);
}
inline void CallSoFillChar(FilterProc* proc, uint16_t code)
{
    SoEntry<SoFillCharFn>(proc, SO_ROUTINE_FILL_CHAR)(code, proc->userData1, proc->userData2);
}
inline void CallSoBreak(FilterProc* proc, uint16_t kind)
{
    SoEntry<SoBreakFn>(proc, SO_ROUTINE_BREAK)(kind, 0, proc->userData1, proc->userData2);
}
inline void CallSoSectionKind(FilterProc* proc, uint32_t kind)
{
    SoEntry<SoSectionKindFn>(proc, SO_ROUTINE_SECTION_KIND)(kind, 0, 0, proc->userData1, proc->userData2);
}
inline void CallSoTagBegin(FilterProc* proc, uint32_t tagCode, uint32_t tagId, const void* data)
{
    SoEntry<SoTagBeginFn>(proc, SO_ROUTINE_TAG_BEGIN)(tagCode, tagId, data, proc->userData1, proc->userData2);
}
inline void CallSoTagEnd(FilterProc* proc, uint32_t tagCode, uint32_t tagId)
{
    SoEntry<SoTagEndFn>(proc, SO_ROUTINE_TAG_END)(tagCode, tagId, proc->userData1, proc->userData2);
}
inline void CallSoFieldLink(FilterProc* proc, uint32_t kind, uint32_t fieldNumber)
{
    SoEntry<SoFieldLinkFn>(proc, SO_ROUTINE_FIELD_LINK)(kind, 0, fieldNumber, proc->userData1, proc->userData2);
}
inline void CallSoFieldData(FilterProc* proc, uint16_t kind, const SoNumberRecord* record)
{
    SoEntry<SoFieldDataFn>(proc, SO_ROUTINE_FIELD_DATA)(kind, 0, record, proc->userData1, proc->userData2);
}
inline void CallSoCharSet(FilterProc* proc, uint32_t charSet)
{
    SoEntry<SoCharSetFn>(proc, SO_ROUTINE_CHAR_SET)(charSet, proc->userData1, proc->userData2);
}

#endif
