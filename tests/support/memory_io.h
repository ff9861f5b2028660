// MemoryIo: a HostIo over bytes in memory for tests. It logs every call,
// can fail the n-th call of any operation (once, or from then on, or as a
// short Read), can move its own position between the filter's calls, and
// opens other in-memory files by name. A generated file of up to several GiB
// can stand in for `bytes`: its content is computed from the position, so
// positions above 2 GiB are reachable without storing anything; so can a
// sparse file, a few pieces of bytes placed anywhere with zeros between.
#ifndef RIFFMETA_TESTS_MEMORY_IO_H
#define RIFFMETA_TESTS_MEMORY_IO_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <riffmeta/host_io.h>

namespace riffmeta::test {

enum class IoOp { Close, Read, Write, Seek, Tell, GetInfo, Open, Seek64, Tell64 };
constexpr int kIoOpCount = 9;
const char* IoOpName(IoOp op);

// One logged call: the operation and its arguments as integers.
struct IoCall {
    IoOp op;
    int64_t a = 0; // Read: count; Seek/Seek64: origin; GetInfo: query; Open: kind
    int64_t b = 0; // Seek/Seek64: offset
    int32_t result = 0;
};

// A call as a test expects it: "GetInfo(24)", "Tell64", "Seek(0,2048)",
// "Seek64(0,2048)", "Read(2048)", "Close", "Open(9)".
std::string FormatIoCall(const IoCall& call);

enum class FaultKind {
    Fail,          // the call returns -1 and does nothing
    ShortRead,     // Read delivers half of what it would (at least 1 byte less when it can)
    FailWithBytes, // Read fills the buffer and reports the count, yet returns -1
};

struct Fault {
    IoOp op = IoOp::Read;
    int nth = 0; // 1 = the first call of `op`; 0 = no fault
    FaultKind kind = FaultKind::Fail;
    bool persistent = false; // every call of `op` from the nth on
};

// Bytes placed at a position of a sparse file.
struct SparsePiece {
    int64_t at;
    std::string bytes;
};

struct MemoryIo {
    HostIo ops;        // first, so a HostIo* is a MemoryIo*
    std::string bytes; // the file
    int64_t position = 0;
    bool has64 = true; // GetInfo query 24 answers 0
    std::vector<IoCall> log;
    int counts[kIoOpCount] = {}; // calls so far, by operation
    Fault fault;
    bool closed = false;
    // Files that Open can reach by name (kind 1) or bare name (kind 9).
    std::map<std::string, std::string>* files = nullptr;
    // When 0 or more, the file is this many bytes of GeneratedByte(position)
    // and `bytes` is not used.
    int64_t generatedSize = -1;
    // When 0 or more, the file is this many bytes, zeros but for `pieces`
    // (in any order; a later piece wins where two overlap), and `bytes` is
    // not used.
    int64_t sparseSize = -1;
    std::vector<SparsePiece> pieces;
    // Past 4 GiB a 32-bit Tell stores 0xFFFFFFFF, as the host's does, rather
    // than the position's low 32 bits.
    bool saturatingTell = false;
    // When more than 0: every call after this many fails (returns -1, does
    // nothing), so that a walk that would never end runs out of file.
    int callLimit = 0;

    explicit MemoryIo(std::string content = {}, bool with64 = true);
    MemoryIo(const MemoryIo&) = delete;
    MemoryIo& operator=(const MemoryIo&) = delete;

    HostIo* io() { return &ops; }
    int Count(IoOp op) const { return counts[static_cast<int>(op)]; }
    int TotalCalls() const;
    // Arms `fault` for the next call of `op` (and every later one, when
    // persistent), whatever calls of it came before.
    void FailNext(IoOp op, bool persistent = false);
    // Calls of `op` in the log, in order.
    std::vector<IoCall> CallsOf(IoOp op) const;
    // The calls logged from index `from` on, formatted by FormatIoCall.
    std::vector<std::string> CallsSince(size_t from) const;
    // The file's length.
    int64_t Size() const;
    // The byte at `position`, of whichever content the object has.
    uint8_t ByteAt(int64_t position) const;
    // Makes the object a sparse file of `size` bytes holding `layout`, with
    // the host's saturating Tell.
    void MakeSparse(int64_t size, std::vector<SparsePiece> layout);
    // Whether the call limit was reached.
    bool OverCallLimit() const { return callLimit > 0 && TotalCalls() > callLimit; }
};

// The content of a generated file: a hash of the position, so that a byte
// read from the wrong place (a position cut or sign-extended) differs.
uint8_t GeneratedByte(int64_t position);

// One call of Open, on any MemoryIo: its kind, the name asked for and, for
// kind 9, the reference object.
struct OpenAttempt {
    uint32_t kind = 0;
    std::string name;
    HostIo* reference = nullptr;
    uint32_t flags = 0;
};
std::vector<OpenAttempt>& OpenAttempts();

// The name -> content map that Open with kind 1 consults when the opening
// object has none of its own; objects that Open creates are owned here.
std::map<std::string, std::string>& SharedFiles();
void ReleaseOpenedFiles();
// The object that the last successful Open created, or null.
MemoryIo* LastOpenedFile();

} // namespace riffmeta::test

#endif
