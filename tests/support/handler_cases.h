// The shape of the list handlers' status cases: a file whose first list's
// data starts at 24, the handler entered there, and its status and lines
// with the next host Seek failing (-1) and without (0). For the unit tests,
// which reach the handlers.
#ifndef RIFFMETA_TESTS_HANDLER_CASES_H
#define RIFFMETA_TESTS_HANDLER_CASES_H

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "common/filter_proc.h"
#include "direct_entry_points.h"
#include "document.h"
#include "input/buf_stream.h"
#include "memory_io.h"
#include "property_cases.h"

namespace riffmeta::test {

struct HandlerStatusCase {
    const char* name;
    Bytes file;
    int16_t (*handler)(uint32_t listEnd, FilterProc* proc);
    Lines withoutFault;             // status 0
    std::optional<Lines> withFault; // status -1; none: no Seek is failed
    int16_t fileId = VW_FILE_ID_WAVE;
};

inline void PrintTo(const HandlerStatusCase& c, std::ostream* os) { *os << c.name; }

// The list of the case ends where the file does.
inline void ExpectHandlerStatus(const HandlerStatusCase& c)
{
    constexpr uint32_t kFirstListData = 24;
    for (bool fail : {false, true}) {
        if (fail && !c.withFault) continue;
        SCOPED_TRACE(fail ? "next Seek fails" : "no fault");
        MemoryIo io(c.file);
        DocumentSession doc(DirectEntryPoints(), io);
        ASSERT_EQ(doc.Open(c.fileId), 0);
        ASSERT_EQ(BufSeek(doc.stream(), kFirstListData, HOST_IO_SEEK_SET), 0);
        if (fail) io.fault = Fault{IoOp::Seek, io.Count(IoOp::Seek) + 1, FaultKind::Fail, false};
        EXPECT_EQ(c.handler(static_cast<uint32_t>(c.file.size()), doc.proc()), fail ? -1 : 0);
        EXPECT_EQ(doc.TakeProperties(), fail ? *c.withFault : c.withoutFault);
    }
}

} // namespace riffmeta::test

#endif
