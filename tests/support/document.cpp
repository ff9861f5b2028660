#include "document.h"

namespace riffmeta::test {

EntryPoints EntryPointsFromTable(const VwRoutine* table)
{
    EntryPoints vw{};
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

DocumentResult RunDocument(const EntryPoints& vw, MemoryIo& io, int16_t fileId)
{
    DocumentResult result;
    RecordingHost host;
    FilterProc* proc = vw.allocProc();
    if (proc == nullptr) return result;
    BufStream* stream = nullptr;
    vw.localUp(io.io(), &stream, proc);
    host.Install(proc, vw.setSoRtn);
    if (stream != nullptr) {
        result.openStatus = vw.streamOpen(stream, fileId, nullptr, &result.fileInfo, proc);
        vw.streamSection(nullptr, proc);
        vw.streamClose(nullptr, proc);
        HostIo* back = nullptr;
        vw.localDown(stream, &back);
    }
    vw.freeProc(proc);
    result.calls = std::move(host.calls);
    return result;
}

DocumentResult RunDocument(const EntryPoints& vw, const std::string& file, int16_t fileId)
{
    MemoryIo io(file);
    return RunDocument(vw, io, fileId);
}

} // namespace riffmeta::test
