// VwGetRtns, which fills the host's versioned table of entry points, and the
// six stub entry points that the host's interface names.
#include <riffmeta/riffmeta.h>

namespace {

// Fills a host table with routines of differing signatures, all cast to the one VwRoutine type;
// the caller must cast each back to its real signature before calling it. The version decides how
// much of the table is written, so an older host's shorter table is not overrun. The stubs below
// ignore their arguments, and VwGetRtns gives slots to four of them but not to the two section
// data stubs.
template <typename Fn>
VwRoutine Slot(Fn entry)
{
    return reinterpret_cast<VwRoutine>(entry);
}

// Both ends are included, so equal bounds clear one slot.
void SetNull(VwRoutine* table, int first, int last)
{
    for (int slot = first; slot <= last; ++slot) table[slot] = nullptr;
}

// The versions from which the host's table has slot 18 and the later null
// ranges.
constexpr uint16_t kVersionDoSpecial = 19;
constexpr uint16_t kVersionNull23 = 23;
constexpr uint16_t kVersionNull30 = 30;

} // namespace

void VwGetRtns(VwRoutine* table, uint16_t version)
{
    SetNull(table, VwSlotAlwaysNullFirst, VwSlotAlwaysNullLast);
    // Version 0 gets the first null range and nothing else.
    if (version == 0) return;
    table[VwSlotStreamOpen] = Slot(VwStreamOpen);
    table[VwSlotStreamSection] = Slot(VwStreamSection);
    table[VwSlotStreamRead] = Slot(VwStreamRead);
    table[VwSlotStreamTell] = Slot(VwStreamTell);
    table[VwSlotStreamSeek] = Slot(VwStreamSeek);
    table[VwSlotGetInfo] = Slot(VwGetInfo);
    table[VwSlotGetData] = Slot(VwGetData);
    table[VwSlotSetData] = Slot(VwSetData);
    table[VwSlotLocalUp] = Slot(VwLocalUp);
    table[VwSlotLocalDown] = Slot(VwLocalDown);
    table[VwSlotAllocProc] = Slot(VwAllocProc);
    table[VwSlotFreeProc] = Slot(VwFreeProc);
    table[VwSlotSetUser] = Slot(VwSetUser);
    table[VwSlotSetSoRtn] = Slot(VwSetSoRtn);
    table[VwSlotStreamClose] = Slot(VwStreamClose);
    SetNull(table, VwSlotNullFirst, VwSlotNullLast);
    table[VwSlotStreamReadRecord] = Slot(VwStreamReadRecord);
    // The version tests add up: 18 leaves this slot unwritten, 23 sets it and clears the first
    // later range, and 30 clears both ranges.
    if (version >= kVersionDoSpecial) table[VwSlotDoSpecial] = Slot(VwDoSpecial);
    if (version >= kVersionNull23) SetNull(table, VwSlotNull23First, VwSlotNull23Last);
    if (version >= kVersionNull30) SetNull(table, VwSlotNull30First, VwSlotNull30Last);
}

// A call reports success but moves nothing; the reader keeps its position.
VwStatus VwStreamSeek(void*, FilterProc*) { return VW_OK; }
VwStatus VwStreamTell(void*, FilterProc*) { return VW_OK; }
VwStatus VwDoSpecial(void*, FilterProc*) { return VW_OK; }
void VwStreamReadRecord(void*, FilterProc*) {}
void VwGetSectionData(void*, FilterProc*) {}
void VwSetSectionData(void*, FilterProc*) {}
