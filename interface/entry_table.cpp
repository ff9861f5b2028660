// VwGetRtns, which fills the host's versioned table of entry points, and the
// six stub entry points that the host's interface names.
#include <riffmeta/riffmeta.h>

namespace {

template <typename Fn>
VwRoutine Slot(Fn entry)
{
    return reinterpret_cast<VwRoutine>(entry);
}

void SetNull(VwRoutine* table, int first, int last)
{
    for (int slot = first; slot <= last; ++slot) table[slot] = nullptr;
}

} // namespace

void VwGetRtns(VwRoutine* table, uint16_t version)
{
    SetNull(table, 34, 35);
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
    SetNull(table, 15, 16);
    table[VwSlotStreamReadRecord] = Slot(VwStreamReadRecord);
    if (version >= 19) table[VwSlotDoSpecial] = Slot(VwDoSpecial);
    if (version >= 23) SetNull(table, 19, 22);
    if (version >= 30) SetNull(table, 23, 33);
}

VwStatus VwStreamSeek(void*, FilterProc*) { return VW_OK; }
VwStatus VwStreamTell(void*, FilterProc*) { return VW_OK; }
VwStatus VwDoSpecial(void*, FilterProc*) { return VW_OK; }
void VwStreamReadRecord(void*, FilterProc*) {}
void VwGetSectionData(void*, FilterProc*) {}
void VwSetSectionData(void*, FilterProc*) {}
