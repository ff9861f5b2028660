// Drives one document through the entry points, in the host's calling order,
// with a RecordingHost installed: the common frame of most tests.
#ifndef RIFFMETA_TESTS_DOCUMENT_H
#define RIFFMETA_TESTS_DOCUMENT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "entry_points.h"
#include "memory_io.h"
#include "recording_host.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::test {

// The entry points, typed (the host's one struct); from the linked module
// or from a filled table.
using host::EntryPoints;
using host::EntryPointsFromTable;

struct DocumentResult {
    VwStatus openStatus = 0;
    FileInfo fileInfo = {};
    std::vector<SoCall> calls; // from VwStreamSection on
    std::vector<std::string> properties() const { return RenderProperties(calls); }
};

// Alloc, LocalUp, install, Open, Section, Close, LocalDown, Free on `io`.
DocumentResult RunDocument(const EntryPoints& vw, MemoryIo& io, int16_t fileId = VW_FILE_ID_WAVE);
// The same over a copy of `file`.
DocumentResult RunDocument(const EntryPoints& vw, const std::string& file, int16_t fileId = VW_FILE_ID_WAVE);

// RunDocument over `file` with the one host Seek to the absolute `offset`
// failing. A first run without a fault finds which Seek call that is;
// nothing when no Seek reached the host there (the target lay among the
// buffered bytes).
std::optional<DocumentResult> RunDocumentFailingSeekTo(const EntryPoints& vw, const std::string& file, uint32_t offset,
                                                       int16_t fileId = VW_FILE_ID_WAVE);

// One document held across single entry-point calls: Alloc, LocalUp and the
// recorders on construction, LocalDown (if a reader was made) and Free on
// destruction. The calls of the installed routines gather in `host.calls`;
// with Routines::None nothing is installed (every routine is the no-op) and
// the test installs what it wants.
class DocumentSession {
public:
    enum class Routines { Recorders, None };
    DocumentSession(const EntryPoints& vw, MemoryIo& io, Routines routines = Routines::Recorders);
    ~DocumentSession();
    DocumentSession(const DocumentSession&) = delete;
    DocumentSession& operator=(const DocumentSession&) = delete;

    VwStatus Open(int16_t fileId = VW_FILE_ID_WAVE, FileInfo* fileInfo = nullptr);
    VwStatus Section() { return vw_.streamSection(nullptr, proc_); }
    VwStatus Read() { return vw_.streamRead(nullptr, proc_); }
    VwStatus Close() { return vw_.streamClose(nullptr, proc_); }
    // The 8 bytes of VwGetData, and VwSetData of them.
    std::vector<uint8_t> State() const;
    void SetState(const std::vector<uint8_t>& state);
    // The properties rendered from the calls recorded since the last Take.
    std::vector<std::string> TakeProperties(bool withFields = false);

    FilterProc* proc() const { return proc_; }
    BufStream* stream() const { return stream_; }
    RecordingHost host;

private:
    EntryPoints vw_;
    FilterProc* proc_ = nullptr;
    BufStream* stream_ = nullptr;
};

// The 8 bytes of a resumable state: sectionPending, then fieldCounter, in
// the machine's byte order.
std::vector<uint8_t> StateBytes(uint32_t sectionPending, uint32_t fieldCounter);

// The line that RenderProperties gives for text property `number` whose
// data bytes are `text`: zero bytes dropped, the rest escaped as there.
std::string TextLine(uint32_t number, const std::string& text);

} // namespace riffmeta::test

#endif
