/*
 * Serves HostIo calls from plain, generated or sparse content held by a MemoryIo. The constructor
 * fills the table of function pointers; each function finds its object again from the HostIo
 * pointer, and all but Open then ask Strikes to count the call and decide on a fault, do the work
 * and log the outcome. Open instead looks a name up in a map and creates a new object. The shared
 * files, the open attempts and the opened objects are process-wide and unlocked, so they carry
 * over from one test to the next until cleared.
 */
#include "memory_io.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace riffmeta::test {

namespace {

// Valid only while `ops` is the first member of MemoryIo.
MemoryIo* Self(HostIo* io) { return reinterpret_cast<MemoryIo*>(io); }

// Owns what DoOpen creates. The unique_ptrs keep each object at a fixed address while the vector
// grows, since callers hold HostIo pointers into them.
std::vector<std::unique_ptr<MemoryIo>>& OpenedFiles()
{
    static std::vector<std::unique_ptr<MemoryIo>> opened;
    return opened;
}

// Counts the call and tells whether the armed fault strikes it, or the call
// limit does.
bool Strikes(MemoryIo* self, IoOp op)
{
    // Counted before any test, so a failed call counts too and n is 1 for the first call, as
    // Fault::nth expects.
    int n = ++self->counts[static_cast<int>(op)];
    // The limit covers the calls of all counted operations together: with callLimit 3, the fourth
    // call fails.
    if (self->OverCallLimit()) return true;
    const Fault& f = self->fault;
    if (f.nth == 0 || f.op != op) return false;
    // With nth 3, a persistent fault strikes calls 3, 4, 5 and on; otherwise call 3 alone.
    return f.persistent ? n >= f.nth : n == f.nth;
}

// Passes `result` through, so that a caller can log and return in one statement.
int32_t Log(MemoryIo* self, IoOp op, int64_t a, int64_t b, int32_t result)
{
    self->log.push_back(IoCall{op, a, b, result});
    return result;
}

int32_t DoClose(HostIo* io)
{
    MemoryIo* self = Self(io);
    if (Strikes(self, IoOp::Close)) return Log(self, IoOp::Close, 0, 0, -1);
    // Only a flag: the object and its log stay readable after the close.
    self->closed = true;
    return Log(self, IoOp::Close, 0, 0, 0);
}

int32_t DoRead(HostIo* io, uint8_t* buffer, uint32_t count, uint32_t* bytesRead)
{
    MemoryIo* self = Self(io);
    bool strikes = Strikes(self, IoOp::Read);
    // Past the call limit a Read fails outright, whatever kind of fault is armed. The buffer, the
    // count and the position are then left untouched.
    bool fail = strikes && (self->fault.kind == FaultKind::Fail || self->OverCallLimit());
    bool shortRead = strikes && self->fault.kind == FaultKind::ShortRead;
    if (fail) return Log(self, IoOp::Read, count, 0, -1);
    int64_t size = self->Size();
    // At or past the end, a Read succeeds with 0 bytes.
    int64_t available = self->position >= size || self->position < 0 ? 0 : size - self->position;
    int64_t n = std::min<int64_t>(available, count);
    // Rounds down: 5 bytes become 2, and a single byte becomes none.
    if (shortRead && n > 0) n = n / 2;
    // Generated content takes precedence over sparse, and sparse over `bytes`; Size and ByteAt
    // test in the same order and must keep agreeing with this.
    if (self->generatedSize >= 0) {
        for (int64_t i = 0; i < n; ++i) buffer[i] = GeneratedByte(self->position + i);
    } else if (self->sparseSize >= 0) {
        int64_t from = self->position;
        if (n > 0) std::memset(buffer, 0, static_cast<size_t>(n));
        for (const SparsePiece& piece : self->pieces) {
            // Copies the overlap of the piece and the range read. Reading 10 bytes at 100 with an
            // 8-byte piece at 106 gives begin 106 and end 110: the piece's first 4 bytes go to
            // buffer + 6.
            int64_t begin = std::max(from, piece.at);
            int64_t end = std::min(from + n, piece.at + static_cast<int64_t>(piece.bytes.size()));
            if (begin < end)
                std::memcpy(buffer + (begin - from), piece.bytes.data() + (begin - piece.at),
                            static_cast<size_t>(end - begin));
        }
    } else if (n > 0) {
        std::memcpy(buffer, self->bytes.data() + self->position, static_cast<size_t>(n));
    }
    // The position advances even when FailWithBytes makes the call return -1 below.
    self->position += n;
    *bytesRead = static_cast<uint32_t>(n);
    bool failAnyway = strikes && self->fault.kind == FaultKind::FailWithBytes;
    return Log(self, IoOp::Read, count, n, failAnyway ? -1 : 0);
}

int32_t DoWrite(HostIo* io, const uint8_t*, uint32_t count, uint32_t*)
{
    MemoryIo* self = Self(io);
    // Called for the count alone: a write fails whether or not a fault strikes.
    Strikes(self, IoOp::Write);
    return Log(self, IoOp::Write, count, 0, -1);
}

int32_t SeekTo(MemoryIo* self, IoOp op, uint16_t origin, int64_t offset)
{
    if (Strikes(self, op)) return Log(self, op, origin, offset, -1);
    // Any origin other than SET and CUR counts from the end of the file.
    int64_t base = origin == HOST_IO_SEEK_SET ? 0 : origin == HOST_IO_SEEK_CUR ? self->position : self->Size();
    int64_t target = base + offset;
    // A target before the start is refused and the position kept; one past the end is accepted,
    // and Read then finds nothing there.
    if (target < 0) return Log(self, op, origin, offset, -1);
    self->position = target;
    return Log(self, op, origin, offset, 0);
}

int32_t DoSeek(HostIo* io, uint16_t origin, uint32_t offset)
{
    // Absolute offsets are unsigned; relative ones signed.
    int64_t value =
        origin == HOST_IO_SEEK_SET ? static_cast<int64_t>(offset) : static_cast<int64_t>(static_cast<int32_t>(offset));
    // 0xFFFFFFF0 is position 4294967280 from the start, but 16 bytes back from the other origins.
    return SeekTo(Self(io), IoOp::Seek, origin, value);
}

int32_t DoSeek64(HostIo* io, uint16_t origin, int64_t offset) { return SeekTo(Self(io), IoOp::Seek64, origin, offset); }

int32_t DoTell(HostIo* io, uint32_t* position)
{
    MemoryIo* self = Self(io);
    if (Strikes(self, IoOp::Tell)) return Log(self, IoOp::Tell, 0, 0, -1);
    // At position 2^32 + 5 this stores 0xFFFFFFFF when saturating, else 5. The log keeps the full
    // position either way.
    bool saturates = self->saturatingTell && self->position > int64_t{UINT32_MAX};
    *position = saturates ? UINT32_MAX : static_cast<uint32_t>(self->position);
    return Log(self, IoOp::Tell, 0, self->position, 0);
}

int32_t DoTell64(HostIo* io, int64_t* position)
{
    MemoryIo* self = Self(io);
    if (Strikes(self, IoOp::Tell64)) return Log(self, IoOp::Tell64, 0, 0, -1);
    *position = self->position;
    return Log(self, IoOp::Tell64, 0, self->position, 0);
}

int32_t DoGetInfo(HostIo* io, uint32_t query, void*)
{
    MemoryIo* self = Self(io);
    if (Strikes(self, IoOp::GetInfo)) return Log(self, IoOp::GetInfo, query, 0, -1);
    // The answer is the return value alone; nothing is written through the pointer. Clearing has64
    // changes only this answer: Seek64 and Tell64 keep working.
    bool answer64 = query == HOST_IO_QUERY_64BIT && self->has64;
    return Log(self, IoOp::GetInfo, query, 0, answer64 ? 0 : -1);
}

int32_t DoOpen(HostIo** newIo, uint32_t kind, const void* spec, uint32_t flags)
{
    // An open by path looks in the shared map; a relative one prefers the reference object's own
    // map when it has one. Attempts are recorded before any refusal, so a test can see failed ones
    // too.
    std::map<std::string, std::string>* files = &SharedFiles();
    std::string name;
    if (kind == HOST_IO_OPEN_PATH) {
        name = static_cast<const char*>(spec);
        OpenAttempts().push_back(OpenAttempt{kind, name, nullptr, flags});
    } else if (kind == HOST_IO_OPEN_RELATIVE) {
        const auto* relative = static_cast<const HostIoRelativeName*>(spec);
        MemoryIo* reference = Self(relative->reference);
        reference->log.push_back(IoCall{IoOp::Open, kind, 0, 0});
        if (reference->files != nullptr) files = reference->files;
        name = relative->name;
        OpenAttempts().push_back(OpenAttempt{kind, name, relative->reference, flags});
    } else {
        OpenAttempts().push_back(OpenAttempt{kind, {}, nullptr, flags});
        return -1;
    }
    if (flags != HOST_IO_OPEN_FLAGS) return -1;
    auto found = files->find(name);
    if (found == files->end()) return -1;
    // The new object gets its own copy of the content, so later changes to the map do not reach
    // it. It has no map of its own, so relative opens from it use the shared one.
    auto opened = std::make_unique<MemoryIo>(found->second);
    *newIo = opened->io();
    OpenedFiles().push_back(std::move(opened));
    return 0;
}

} // namespace

const char* IoOpName(IoOp op)
{
    // In the order of IoOp, whose values index this table.
    static const char* const names[kIoOpCount] = {"Close",   "Read", "Write",  "Seek",  "Tell",
                                                  "GetInfo", "Open", "Seek64", "Tell64"};
    return names[static_cast<int>(op)];
}

MemoryIo::MemoryIo(std::string content, bool with64) : bytes(std::move(content)), has64(with64)
{
    ops.Close = DoClose;
    ops.Read = DoRead;
    ops.Write = DoWrite;
    ops.Seek = DoSeek;
    ops.Tell = DoTell;
    ops.GetInfo = DoGetInfo;
    ops.Open = DoOpen;
    ops.Seek64 = DoSeek64;
    ops.Tell64 = DoTell64;
}

int MemoryIo::TotalCalls() const
{
    // Opens are not in the sum, as DoOpen does not count them.
    int total = 0;
    for (int c : counts) total += c;
    return total;
}

// After 4 reads, arming Read gives nth 5. This replaces any fault armed before, as an object holds
// one at a time.
void MemoryIo::FailNext(IoOp op, bool persistent) { fault = Fault{op, Count(op) + 1, FaultKind::Fail, persistent}; }

std::vector<std::string> MemoryIo::CallsSince(size_t from) const
{
    std::vector<std::string> out;
    for (size_t i = from; i < log.size(); ++i) out.push_back(FormatIoCall(log[i]));
    return out;
}

std::string FormatIoCall(const IoCall& call)
{
    std::string name = IoOpName(call.op);
    switch (call.op) {
    case IoOp::Read:
    case IoOp::Write:
    case IoOp::GetInfo:
    // Shows the count asked for, not the bytes delivered.
    case IoOp::Open: return name + "(" + std::to_string(call.a) + ")";
    case IoOp::Seek:
    case IoOp::Seek64: return name + "(" + std::to_string(call.a) + "," + std::to_string(call.b) + ")";
    default: return name;
    }
}

int64_t MemoryIo::Size() const
{
    if (generatedSize >= 0) return generatedSize;
    if (sparseSize >= 0) return sparseSize;
    return static_cast<int64_t>(bytes.size());
}

uint8_t MemoryIo::ByteAt(int64_t position) const
{
    if (generatedSize >= 0) return GeneratedByte(position);
    if (sparseSize >= 0) {
        uint8_t byte = 0;
        // No early exit: the last matching piece wins, as in DoRead, where later copies overwrite
        // earlier ones.
        for (const SparsePiece& piece : pieces)
            if (position >= piece.at && position - piece.at < static_cast<int64_t>(piece.bytes.size()))
                byte = static_cast<uint8_t>(piece.bytes[static_cast<size_t>(position - piece.at)]);
        return byte;
    }
    // at() throws for a position outside the file; the generated and sparse cases make no such
    // check.
    return static_cast<uint8_t>(bytes.at(static_cast<size_t>(position)));
}

void MemoryIo::MakeSparse(int64_t size, std::vector<SparsePiece> layout)
{
    // generatedSize is left as it is and, when set, still takes precedence.
    sparseSize = size;
    pieces = std::move(layout);
    saturatingTell = true;
}

uint8_t GeneratedByte(int64_t position)
{
    // Unsigned, so the product wraps modulo 2^64; its top byte is the result: 0x9E for position 1,
    // 0x3C for 2. Positions 2^32 apart always differ, since their top bytes lie 0x7F or 0x80
    // apart.
    uint64_t x = static_cast<uint64_t>(position) * 0x9E3779B97F4A7C15u;
    return static_cast<uint8_t>(x >> 56);
}

std::vector<OpenAttempt>& OpenAttempts()
{
    // ReleaseOpenedFiles does not empty this list; a test that counts attempts has to clear it or
    // note its size first.
    static std::vector<OpenAttempt> attempts;
    return attempts;
}

std::vector<IoCall> MemoryIo::CallsOf(IoOp op) const
{
    std::vector<IoCall> out;
    for (const IoCall& call : log)
        if (call.op == op) out.push_back(call);
    return out;
}

std::map<std::string, std::string>& SharedFiles()
{
    static std::map<std::string, std::string> files;
    return files;
}

// Destroys the objects, so every pointer that Open or LastOpenedFile gave out dangles afterwards.
void ReleaseOpenedFiles() { OpenedFiles().clear(); }

// A failed open adds nothing, so this still gives the object of the last one that succeeded.
MemoryIo* LastOpenedFile() { return OpenedFiles().empty() ? nullptr : OpenedFiles().back().get(); }

} // namespace riffmeta::test
