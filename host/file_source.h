// The documents of the local file system: a path opened as a regular file,
// read through a FileHostIo.
#ifndef RIFFMETA_HOST_FILE_SOURCE_H
#define RIFFMETA_HOST_FILE_SOURCE_H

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

// Open: one open (not blocking on a FIFO, never becoming the controlling
// terminal), one fstat (the type, and the length the module asks for at its
// open), one pread of the head block. Anything but a regular file is
// refused, and so is a pseudo-file (IsPseudoFile).
class FileSource final : public DocumentSource {
public:
    FileSource() = default;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    Result<OpenedDocument> Open(const std::string& path) override;
    std::optional<Error> ReadFailure() const override;
    void Account(FileResult& result) const override;
    void Close() override;

private:
    UniqueFd fd_;
    std::optional<FileHostIo> io_;
    std::array<uint8_t, kHeadBlockBytes> head_; // each file's first block, reused
};

} // namespace riffmeta::host

#endif
