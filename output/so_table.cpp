// The no-op routines, the reset of the table and VwSetSoRtn.
#include "output/so_table.h"

#include <string.h>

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

// What the reset leaves in entry `id`: the typed no-op of a routine that the
// filter calls, the plain one in every other entry, null in the slots that
// have none. Written as one expression so that the table below is constant
// data, copied whole on every reset; SoNoOpRoutine reads it too.
#define RIFFMETA_RESET_ENTRY(id)                                                                                       \
    ((id) == SO_ROUTINE_TEXT_CHAR      ? reinterpret_cast<SoRoutine>(static_cast<SoTextCharFn>(NoOpTextChar))          \
     : (id) == SO_ROUTINE_FILL_CHAR    ? reinterpret_cast<SoRoutine>(static_cast<SoFillCharFn>(NoOpTextChar))          \
     : (id) == SO_ROUTINE_BREAK        ? reinterpret_cast<SoRoutine>(static_cast<SoBreakFn>(NoOpBreak))                \
     : (id) == SO_ROUTINE_SECTION_KIND ? reinterpret_cast<SoRoutine>(static_cast<SoSectionKindFn>(NoOpSectionKind))    \
     : (id) == SO_ROUTINE_TAG_BEGIN    ? reinterpret_cast<SoRoutine>(static_cast<SoTagBeginFn>(NoOpTagBegin))          \
     : (id) == SO_ROUTINE_TAG_END      ? reinterpret_cast<SoRoutine>(static_cast<SoTagEndFn>(NoOpTagEnd))              \
     : (id) == SO_ROUTINE_FIELD_LINK   ? reinterpret_cast<SoRoutine>(static_cast<SoFieldLinkFn>(NoOpFieldLink))        \
     : (id) == SO_ROUTINE_FIELD_DATA   ? reinterpret_cast<SoRoutine>(static_cast<SoFieldDataFn>(NoOpFieldData))        \
     : (id) == SO_ROUTINE_CHAR_SET     ? reinterpret_cast<SoRoutine>(static_cast<SoCharSetFn>(NoOpCharSet))            \
     : SoHasEntry(static_cast<SoRoutineId>(id)) ? NoOp                                                                 \
                                                : nullptr)
#define RIFFMETA_RESET_ENTRIES_4(id)                                                                                   \
    RIFFMETA_RESET_ENTRY(id), RIFFMETA_RESET_ENTRY((id) + 1), RIFFMETA_RESET_ENTRY((id) + 2),                          \
        RIFFMETA_RESET_ENTRY((id) + 3)
#define RIFFMETA_RESET_ENTRIES_16(id)                                                                                  \
    RIFFMETA_RESET_ENTRIES_4(id), RIFFMETA_RESET_ENTRIES_4((id) + 4), RIFFMETA_RESET_ENTRIES_4((id) + 8),              \
        RIFFMETA_RESET_ENTRIES_4((id) + 12)

static_assert(kSoTableSlots == 124, "the reset table lists slots 0 to 123");
const SoRoutine kResetTable[kSoTableSlots] = {
    RIFFMETA_RESET_ENTRIES_16(0),  RIFFMETA_RESET_ENTRIES_16(16), RIFFMETA_RESET_ENTRIES_16(32),
    RIFFMETA_RESET_ENTRIES_16(48), RIFFMETA_RESET_ENTRIES_16(64), RIFFMETA_RESET_ENTRIES_16(80),
    RIFFMETA_RESET_ENTRIES_16(96), RIFFMETA_RESET_ENTRIES_4(112), RIFFMETA_RESET_ENTRIES_4(116),
    RIFFMETA_RESET_ENTRIES_4(120),
};

#undef RIFFMETA_RESET_ENTRIES_16
#undef RIFFMETA_RESET_ENTRIES_4
#undef RIFFMETA_RESET_ENTRY

} // namespace

SoRoutine SoNoOpRoutine(SoRoutineId id) { return SoHasEntry(id) ? kResetTable[id] : NoOp; }

void SoTableReset(FilterProc* proc)
{
    // Runs for every document. Slot 0 is null in the table as in every block.
    memcpy(proc->soRoutines, kResetTable, sizeof kResetTable);
}

void VwSetSoRtn(SoRoutineId id, SoRoutine routine, FilterProc* proc)
{
    if (!SoHasEntry(id)) return;
    proc->soRoutines[id] = routine != nullptr ? routine : SoNoOpRoutine(id);
}
