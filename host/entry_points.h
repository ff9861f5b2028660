// The module's entry points, typed, as a host calls them: taken from the
// table that VwGetRtns fills, or from a module linked into the program.
// Header only and free of any platform call, so that the host, the tests
// (the Windows ones too) and the benchmarks share this one copy.
#ifndef RIFFMETA_HOST_ENTRY_POINTS_H
#define RIFFMETA_HOST_ENTRY_POINTS_H

#include <riffmeta/riffmeta.h>

namespace riffmeta::host {

struct EntryPoints {
    VwAllocProcFn allocProc = nullptr;
    VwFreeProcFn freeProc = nullptr;
    VwLocalUpFn localUp = nullptr;
    VwLocalDownFn localDown = nullptr;
    VwSetSoRtnFn setSoRtn = nullptr;
    VwSetUserFn setUser = nullptr;
    VwStreamOpenFn streamOpen = nullptr;
    VwStreamSectionFn streamSection = nullptr;
    VwStreamReadFn streamRead = nullptr;
    VwStreamCloseFn streamClose = nullptr;
    VwGetDataFn getData = nullptr;
    VwSetDataFn setData = nullptr;
    VwGetInfoFn getInfo = nullptr;

    // Whether every entry point a host calls is there (VwGetData and
    // VwSetData are for hosts that resume documents; the reference host
    // does not).
    bool Complete() const
    {
        return allocProc && freeProc && localUp && localDown && setSoRtn && setUser && streamOpen && streamSection &&
               streamRead && streamClose && getInfo;
    }
};

// The entry points of a table that VwGetRtns filled for version 30.
inline EntryPoints EntryPointsFromTable(const VwRoutine* table)
{
    EntryPoints vw;
    vw.allocProc = reinterpret_cast<VwAllocProcFn>(table[VwSlotAllocProc]);
    vw.freeProc = reinterpret_cast<VwFreeProcFn>(table[VwSlotFreeProc]);
    vw.localUp = reinterpret_cast<VwLocalUpFn>(table[VwSlotLocalUp]);
    vw.localDown = reinterpret_cast<VwLocalDownFn>(table[VwSlotLocalDown]);
    vw.setSoRtn = reinterpret_cast<VwSetSoRtnFn>(table[VwSlotSetSoRtn]);
    vw.setUser = reinterpret_cast<VwSetUserFn>(table[VwSlotSetUser]);
    vw.streamOpen = reinterpret_cast<VwStreamOpenFn>(table[VwSlotStreamOpen]);
    vw.streamSection = reinterpret_cast<VwStreamSectionFn>(table[VwSlotStreamSection]);
    vw.streamRead = reinterpret_cast<VwStreamReadFn>(table[VwSlotStreamRead]);
    vw.streamClose = reinterpret_cast<VwStreamCloseFn>(table[VwSlotStreamClose]);
    vw.getData = reinterpret_cast<VwGetDataFn>(table[VwSlotGetData]);
    vw.setData = reinterpret_cast<VwSetDataFn>(table[VwSlotSetData]);
    vw.getInfo = reinterpret_cast<VwGetInfoFn>(table[VwSlotGetInfo]);
    return vw;
}

} // namespace riffmeta::host

#endif
