// The host's IO object over a POSIX file descriptor. The position lives in
// user space and every Read is one pread from it, so the reader's position
// checks (Tell before each refill) cost no system call. The file's first
// block, read once for identification, serves the Reads that fall inside it,
// and a length known from fstat answers the module's Seek from the end.
#ifndef RIFFMETA_HOST_FILE_IO_H
#define RIFFMETA_HOST_FILE_IO_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <riffmeta/host_io.h>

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

// What a 32-bit Tell stores for a position that 32 bits cannot hold. The
// module takes the file's length from Tell at open and walks a form only if
// it ends within that length; reporting the largest 32-bit position keeps the
// first RIFF form of a larger file walkable, while the reads themselves go
// through the 64-bit operations.
inline constexpr uint32_t kTellSaturated = 0xFFFFFFFFu;

// The bytes read at offset 0 before the module is called: the identification
// needs 12 of them, and a whole page costs the same pread and holds the
// module's first Read (2 KiB from offset 4 by default) and all of a small file.
inline constexpr size_t kHeadBlockBytes = 4096;

// A HostIo over a descriptor it does not own. Standard layout with the
// operations first, so the module's HostIo* is this object's address.
// Not copyable: the module keeps that address between calls.
struct FileHostIo {
    HostIo ops;
    int fd;
    uint64_t position;
    int lastErrno;       // errno of the last failed pread, 0 if none failed
    uint64_t readCalls;  // Read calls the module made
    uint64_t preadCalls; // of those, the ones that needed a pread
    // The file's bytes [0, head.size()), as read before the module ran. When
    // `headIsWholeFile`, the file ends there and a Read past it needs no pread.
    std::span<const uint8_t> head;
    bool headIsWholeFile;
    // The length from the host's fstat at open; without it a Seek from the
    // end asks fstat.
    std::optional<uint64_t> knownSize;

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
