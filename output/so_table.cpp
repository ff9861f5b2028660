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

const SoRoutineId kCalledRoutines[] = {SoTextChar, SoFillChar,  SoBreak,     SoSectionKind, SoTagBegin,
                                       SoTagEnd,   SoFieldLink, SoFieldData, SoCharSet};

template <typename Fn>
SoRoutine AsRoutine(Fn routine)
{
    return reinterpret_cast<SoRoutine>(routine);
}

} // namespace

SoRoutine SoNoOpRoutine(SoRoutineId id)
{
    switch (id) {
    case SoTextChar: return AsRoutine<SoTextCharFn>(NoOpTextChar);
    case SoFillChar: return AsRoutine<SoFillCharFn>(NoOpTextChar);
    case SoBreak: return AsRoutine<SoBreakFn>(NoOpBreak);
    case SoSectionKind: return AsRoutine<SoSectionKindFn>(NoOpSectionKind);
    case SoTagBegin: return AsRoutine<SoTagBeginFn>(NoOpTagBegin);
    case SoTagEnd: return AsRoutine<SoTagEndFn>(NoOpTagEnd);
    case SoFieldLink: return AsRoutine<SoFieldLinkFn>(NoOpFieldLink);
    case SoFieldData: return AsRoutine<SoFieldDataFn>(NoOpFieldData);
    case SoCharSet: return AsRoutine<SoCharSetFn>(NoOpCharSet);
    default: return NoOp;
    }
}

void SoTableReset(FilterProc* proc)
{
    // Runs for every document: the plain no-op everywhere, then the typed
    // ones for the routines that the filter calls.
    for (int id = 1; id <= SO_ROUTINE_MAX; ++id) proc->soRoutines[id] = NoOp;
    proc->soRoutines[119] = nullptr;
    proc->soRoutines[120] = nullptr;
    for (SoRoutineId id : kCalledRoutines) proc->soRoutines[id] = SoNoOpRoutine(id);
}

void VwSetSoRtn(SoRoutineId id, SoRoutine routine, FilterProc* proc)
{
    if (!SoHasEntry(id)) return;
    proc->soRoutines[id] = routine != nullptr ? routine : SoNoOpRoutine(id);
}
