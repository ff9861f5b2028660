// The documents of the local file system: a path opened as a regular file,
// read through a FileHostIo.
#ifndef RIFFMETA_HOST_FILE_SOURCE_H
#define RIFFMETA_HOST_FILE_SOURCE_H

#include <fcntl.h>

#include <array>
#include <optional>
#include <string_view>

#include "file_io.h"
#include "source.h"

struct stat;

namespace riffmeta::host {

// Whether an open file that fstat calls regular is a pseudo-file of the
// kernel (/proc, /sys and their kind): its size, 0, is not its length (it
// reads as text, or fails as /proc/self/mem does), so it is refused as a
// device is. Looks (one fstatfs) only at a size of 0.
bool IsPseudoFile(int fd, const struct stat& status);
inline constexpr std::string_view kPseudoFileReason =
    "not a regular file: a pseudo-file of the kernel, whose size is not its length";

// How a local file is opened: not blocking on a FIFO, never becoming the
// controlling terminal.
inline constexpr int kFileOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// What opening a local file can meet besides success, in the order
// FileSource meets it; the io_uring feeder records the same steps for each
// file of a batch.
enum class FileRefusal { OpenFailed, StatFailed, Directory, NotRegular, PseudoFile, ReadFailed };
// The failure of a step; `error` is the errno of a failed open, stat or read.
Error FileRefusalError(FileRefusal refusal, int error);
// Why an open file with `status` is not read; nothing for a regular file.
std::optional<FileRefusal> RefusalOf(int fd, const struct stat& status);

// An open regular file as the module reads it: its HostIo over the head
// block already read. What FileSource and the io_uring feeder's source share.
class FileDocument {
public:
    // `head`: the first bytes read into a block of `blockBytes`.
    OpenedDocument Begin(int fd, uint64_t size, std::span<const uint8_t> head, size_t blockBytes);
    std::optional<Error> ReadFailure() const;
    IoCost Cost() const;
    void End() { io_.reset(); }

private:
    std::optional<FileHostIo> io_;
};

// Open: one open (not blocking on a FIFO, never becoming the controlling
// terminal), one fstat (the type, and the length the module asks for at its
// open), one pread of the head block. Anything but a regular file is
// refused, and so is a pseudo-file (IsPseudoFile).
class FileSource final : public DocumentSource {
public:
    FileSource() = default;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // The kinds of its failures.
    static constexpr std::string_view kErrorKinds[] = {ErrorKind::kNotFound, ErrorKind::kPermission, ErrorKind::kIo,
                                                       ErrorKind::kDirectory};

    Result<OpenedDocument> Open(const std::string& path) override;
    std::optional<Error> ReadFailure() const override { return document_.ReadFailure(); }
    IoCost Cost() const override { return document_.Cost(); }
    void Close() override;

private:
    UniqueFd fd_;
    FileDocument document_;
    std::array<uint8_t, kHeadBlockBytes> head_; // each file's first block, reused
};

} // namespace riffmeta::host

#endif
