/*
 * Takes a document through a given set of entry points, in one run or call by call in a session,
 * and keeps what the installed routines recorded. Both ways allocate the FilterProc first, make
 * the reader on it, and release them in reverse order. A run can be repeated with one seek made to
 * fail, found by a first run over the same bytes. The last helpers build the state bytes and text
 * lines that tests compare against.
 */
#include "document.h"

#include <cstring>

namespace riffmeta::test {

DocumentResult RunDocument(const EntryPoints& vw, MemoryIo& io, int16_t fileId)
{
    DocumentResult result;
    RecordingHost host;
    FilterProc* proc = vw.allocProc();
    // Without a FilterProc the caller gets a default result: openStatus 0 and no calls.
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

std::optional<DocumentResult> RunDocumentFailingSeekTo(const EntryPoints& vw, const std::string& file, uint32_t offset,
                                                       int16_t fileId)
{
    MemoryIo dryRun(file);
    RunDocument(vw, dryRun, fileId);
    int nth = 0;
    for (const IoCall& call : dryRun.CallsOf(IoOp::Seek)) {
        // Counts every seek, matching or not, because the fault picks its call by ordinal. If the
        // third seek is the first absolute one to the offset, nth is 3. This relies on both runs
        // making the same calls up to that point.
        ++nth;
        if (call.a == HOST_IO_SEEK_SET && call.b == offset) {
            MemoryIo io(file);
            io.fault = Fault{IoOp::Seek, nth, FaultKind::Fail, false};
            return RunDocument(vw, io, fileId);
        }
    }
    return std::nullopt;
}

DocumentSession::DocumentSession(const EntryPoints& vw, MemoryIo& io, Routines routines) : vw_(vw)
{
    proc_ = vw_.allocProc();
    // Both pointers stay null here, and the destructor then does nothing.
    if (proc_ == nullptr) return;
    vw_.localUp(io.io(), &stream_, proc_);
    if (routines == Routines::Recorders) host.Install(proc_, vw_.setSoRtn);
}

DocumentSession::~DocumentSession()
{
    if (proc_ == nullptr) return;
    if (stream_ != nullptr) {
        HostIo* back = nullptr;
        vw_.localDown(stream_, &back);
    }
    vw_.freeProc(proc_);
}

VwStatus DocumentSession::Open(int16_t fileId, FileInfo* fileInfo)
{
    // Stands in when the caller wants no file information, so the entry point still gets a struct
    // to fill.
    FileInfo scratch = {};
    return vw_.streamOpen(stream_, fileId, nullptr, fileInfo != nullptr ? fileInfo : &scratch, proc_);
}

std::vector<uint8_t> DocumentSession::State() const
{
    std::vector<uint8_t> state(VW_STATE_BYTES);
    vw_.getData(state.data(), proc_);
    return state;
}

void DocumentSession::SetState(const std::vector<uint8_t>& state) { vw_.setData(state.data(), proc_); }

std::vector<std::string> DocumentSession::TakeProperties(bool withFields)
{
    std::vector<std::string> lines = RenderProperties(host.calls, withFields);
    // Cleared so that the next call renders only what is recorded after this one.
    host.calls.clear();
    return lines;
}

std::vector<uint8_t> StateBytes(uint32_t sectionPending, uint32_t fieldCounter)
{
    std::vector<uint8_t> state(VW_STATE_BYTES);
    std::memcpy(state.data(), &sectionPending, sizeof sectionPending);
    std::memcpy(state.data() + sizeof sectionPending, &fieldCounter, sizeof fieldCounter);
    return state;
}

std::string TextLine(uint32_t number, const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string line = std::to_string(number) + " \"";
    for (char c : text) {
        auto code = static_cast<unsigned char>(c);
        if (code == 0) continue;
        // Backslash and quote are escaped although printable, since the line itself uses them as
        // marks.
        if (code >= 0x20 && code <= 0x7E && code != '\\' && code != '"') {
            line += c;
        } else {
            line += "\\x{";
            // No leading zero is written: byte 0x0A becomes \x{A} and 0xEF becomes \x{EF}.
            if (code >= 0x10) line += kHex[code >> 4];
            line += kHex[code & 0xF];
            line += "}";
        }
    }
    return line + "\"";
}

} // namespace riffmeta::test
