// Drives one document through the entry points, in the host's calling order,
// with a RecordingHost installed: the common frame of most tests.
#ifndef RIFFMETA_TESTS_DOCUMENT_H
#define RIFFMETA_TESTS_DOCUMENT_H

#include <string>
#include <vector>

#include "memory_io.h"
#include "recording_host.h"
#include "riffmeta.h"

namespace riffmeta::test {

// The entry points, typed; from the linked module or from a filled table.
struct EntryPoints {
    VwAllocProcFn allocProc;
    VwFreeProcFn freeProc;
    VwLocalUpFn localUp;
    VwLocalDownFn localDown;
    VwSetSoRtnFn setSoRtn;
    VwSetUserFn setUser;
    VwStreamOpenFn streamOpen;
    VwStreamSectionFn streamSection;
    VwStreamReadFn streamRead;
    VwStreamCloseFn streamClose;
    VwGetDataFn getData;
    VwSetDataFn setData;
    VwGetInfoFn getInfo;
};

// The entry points of a table that VwGetRtns filled for version 30.
EntryPoints EntryPointsFromTable(const VwRoutine* table);

struct DocumentResult {
    VwStatus openStatus = 0;
    FileInfo fileInfo = {};
    std::vector<SoCall> calls;   // from VwStreamSection on
    std::vector<std::string> properties() const { return RenderProperties(calls); }
};

// Alloc, LocalUp, install, Open, Section, Close, LocalDown, Free on `io`.
DocumentResult RunDocument(const EntryPoints& vw, MemoryIo& io, int16_t fileId = FileIdWave);
// The same over a copy of `file`.
DocumentResult RunDocument(const EntryPoints& vw, const std::string& file, int16_t fileId = FileIdWave);

} // namespace riffmeta::test

#endif
