// The host's IO object over a descriptor that can only be read forward (a
// pipe on standard input). The module's seeks move a position of our own; a
// Read ahead of what was taken reads and discards up to it (a step over the
// sample data), and a Read behind it is served from the bytes kept, a window
// of the most recent ones. A Read before that window fails with a reason
// that names the bound, and so does any Read or drain once the stream goes
// on past its byte budget, so that a stream that never ends (a device, an
// endless writer) is not read for ever.
#ifndef RIFFMETA_HOST_STREAM_IO_H
#define RIFFMETA_HOST_STREAM_IO_H

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <riffmeta/host_io.h>

namespace riffmeta::host {

// How many of the latest bytes taken from a stream are kept for a seek back.
// The module steps backwards only a little (to a list's end after reading
// across it), and never from one end of a file to the other.
inline constexpr size_t kStreamKeptBytes = size_t{1} << 20;
// How many bytes of a stream are read at most: the longest file a RIFF
// header can declare (8 + 0xFFFFFFFF). The module is told a stream's length
// is 0xFFFFFFFF, so it reads nothing past this; a longer stream is no single
// RIFF form, and reading it to its end only learnt its length.
inline constexpr uint64_t kStreamBudgetBytes = 8 + uint64_t{0xFFFFFFFFu};

// A HostIo over a descriptor it does not own. Standard layout with the
// operations first, so the module's HostIo* is this object's address.
struct StreamHostIo {
    HostIo ops;
    int fd;
    uint64_t position;   // where the module's next Read starts
    uint64_t taken;      // bytes read from the descriptor so far
    bool atEnd;          // the descriptor reported its end
    int lastErrno;       // errno of the last failed read, 0 if none failed
    std::string failure; // why a Read failed when it was not the descriptor (a seek back too far)
    uint64_t readCalls;  // Read calls the module made
    // The length a Seek from the end answers: the stream's length once its end
    // was reached, else what the caller set (the length is not known yet).
    std::optional<uint64_t> assumedSize;

    uint64_t budget; // bytes taken at most; one more says the stream goes on

    // Keeps the latest `keptBytes` (at least 1) bytes taken, and takes at
    // most `budgetBytes`.
    explicit StreamHostIo(int descriptor, size_t keptBytes = kStreamKeptBytes,
                          uint64_t budgetBytes = kStreamBudgetBytes);
    StreamHostIo(const StreamHostIo&) = delete;
    StreamHostIo& operator=(const StreamHostIo&) = delete;

    HostIo* io() { return &ops; }

    // Reads until `offset` bytes are taken or the stream ends; false when the
    // descriptor failed (lastErrno says why) or the stream goes on past the
    // budget (failure says so).
    bool TakeUpTo(uint64_t offset);
    // Copies the bytes [offset, offset + count) that are kept; returns how
    // many it copied (fewer at the end of what was taken).
    size_t CopyKept(uint64_t offset, uint8_t* out, size_t count) const;
    // Reads and discards the rest of the stream, so that its length is known
    // and its writer is not cut off; false when the descriptor failed or the
    // stream goes on past the budget.
    bool Drain();
    size_t keptBytes() const { return ring.size(); }
    // The first offset still kept.
    uint64_t keptFrom() const { return taken > ring.size() ? taken - ring.size() : 0; }

    // The kept bytes: the one at offset o lives at ring[o % ring.size()].
    // (Public, as every member: a standard-layout type has one access.)
    std::vector<uint8_t> ring;
};

} // namespace riffmeta::host

#endif
