// The host's IO object over a POSIX file descriptor. The position lives in
// user space and every Read is one pread from it, so the reader's position
// checks (Tell before each refill) cost no system call. The file's first
// block, read once for identification, serves the Reads that fall inside it,
// and a length known from fstat answers the module's Seek from the end.
#ifndef RIFFMETA_HOST_FILE_IO_H
#define RIFFMETA_HOST_FILE_IO_H

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <riffmeta/host_io.h>

#include "io_position.h" // kTellSaturated, for the tests and other sources

namespace riffmeta::host {

// Owns one file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// What the module asked of a FileHostIo: its calls by operation, in the
// order of HostIo's members (Open, which has no object, is not counted),
// and the bytes its Reads got.
struct HostIoCounts {
    enum Operation { kClose, kRead, kWrite, kSeek, kTell, kGetInfo, kOpen, kSeek64, kTell64, kOperations };
    static constexpr std::array<std::string_view, kOperations> kNames = {"Close",   "Read", "Write",  "Seek",  "Tell",
                                                                         "GetInfo", "Open", "Seek64", "Tell64"};

    std::array<uint64_t, kOperations> calls{};
    uint64_t bytesRead = 0;
    uint64_t preads = 0; // the Reads that needed a pread (not served from the head block)

    uint64_t Reads() const { return calls[kRead]; }
    uint64_t Total() const
    {
        uint64_t total = 0;
        for (uint64_t count : calls) total += count;
        return total;
    }
};

// A HostIo over a descriptor it does not own. Standard layout with the
// operations first, so the module's HostIo* is this object's address.
// Not copyable: the module keeps that address between calls.
struct FileHostIo {
    HostIo ops;
    int fd;
    uint64_t position;
    int lastErrno; // errno of the last failed pread, 0 if none failed
    HostIoCounts counts;
    // The file's bytes [0, head.size()), as read before the module ran. When
    // `headIsWholeFile`, the file ends there and a Read past it needs no pread.
    std::span<const uint8_t> head;
    bool headIsWholeFile;
    // The length from the host's fstat at open; without it a Seek from the
    // end asks fstat.
    std::optional<uint64_t> knownSize;

    // Every Read a pread; a Seek from the end asks fstat.
    explicit FileHostIo(int descriptor);
    // `head` must outlive this object and hold the file's first bytes, all of
    // them when `headIsWholeFile`.
    FileHostIo(int descriptor, uint64_t fileSize, std::span<const uint8_t> head, bool headIsWholeFile);
    FileHostIo(const FileHostIo&) = delete;
    FileHostIo& operator=(const FileHostIo&) = delete;

    HostIo* io() { return &ops; }
};

} // namespace riffmeta::host

#endif
