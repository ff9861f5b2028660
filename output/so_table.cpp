// The no-op routines, the reset of the table and VwSetSoRtn.
#include "so_table.h"

namespace {

void NoOpTextChar(uint16_t, void*, void*) {}
void NoOpBreak(uint16_t, uintptr_t, void*, void*) {}
void NoOpSectionKind(uint32_t, uintptr_t, uintptr_t, void*, void*) {}
void NoOpTagBegin(uint32_t, uint32_t, const void*, void*, void*) {}
void NoOpTagEnd(uint32_t, uint32_t, void*, void*) {}
void NoOpFieldLink(uint32_t, uintptr_t, uint32_t, void*, void*) {}
void NoOpFieldData(uint16_t, uintptr_t, const void*, void*, void*) {}
void NoOpCharSet(uint32_t, void*, void*) {}
// The entries that the filter never calls.
void NoOp() {}

const SoRoutineId kCalledRoutines[] = {SO_ROUTINE_TEXT_CHAR,    SO_ROUTINE_FILL_CHAR,  SO_ROUTINE_BREAK,
                                       SO_ROUTINE_SECTION_KIND, SO_ROUTINE_TAG_BEGIN,  SO_ROUTINE_TAG_END,
                                       SO_ROUTINE_FIELD_LINK,   SO_ROUTINE_FIELD_DATA, SO_ROUTINE_CHAR_SET};

template <typename Fn>
SoRoutine AsRoutine(Fn routine)
{
    return reinterpret_cast<SoRoutine>(routine);
}

} // namespace

SoRoutine SoNoOpRoutine(SoRoutineId id)
{
    switch (id) {
    case SO_ROUTINE_TEXT_CHAR: return AsRoutine<SoTextCharFn>(NoOpTextChar);
    case SO_ROUTINE_FILL_CHAR: return AsRoutine<SoFillCharFn>(NoOpTextChar);
    case SO_ROUTINE_BREAK: return AsRoutine<SoBreakFn>(NoOpBreak);
    case SO_ROUTINE_SECTION_KIND: return AsRoutine<SoSectionKindFn>(NoOpSectionKind);
    case SO_ROUTINE_TAG_BEGIN: return AsRoutine<SoTagBeginFn>(NoOpTagBegin);
    case SO_ROUTINE_TAG_END: return AsRoutine<SoTagEndFn>(NoOpTagEnd);
    case SO_ROUTINE_FIELD_LINK: return AsRoutine<SoFieldLinkFn>(NoOpFieldLink);
    case SO_ROUTINE_FIELD_DATA: return AsRoutine<SoFieldDataFn>(NoOpFieldData);
    case SO_ROUTINE_CHAR_SET: return AsRoutine<SoCharSetFn>(NoOpCharSet);
    default: return NoOp;
    }
}

void SoTableReset(FilterProc* proc)
{
    // Runs for every document: the plain no-op everywhere, then the typed
    // ones for the routines that the filter calls.
    for (int id = 1; id <= SO_ROUTINE_MAX; ++id) proc->soRoutines[id] = NoOp;
    for (int id = SO_ROUTINE_NO_ENTRY_FIRST; id <= SO_ROUTINE_NO_ENTRY_LAST; ++id) proc->soRoutines[id] = nullptr;
    for (SoRoutineId id : kCalledRoutines) proc->soRoutines[id] = SoNoOpRoutine(id);
}

void VwSetSoRtn(SoRoutineId id, SoRoutine routine, FilterProc* proc)
{
    if (!SoHasEntry(id)) return;
    proc->soRoutines[id] = routine != nullptr ? routine : SoNoOpRoutine(id);
}
