// Opening a file and its head block.
#include "file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "reader.h"

namespace riffmeta::host {
namespace {

Error ErrnoError(const char* what, int error, std::string_view otherwise)
{
    return Error{std::string(what) + ": " + std::strerror(error), ErrorKindOfErrno(error, otherwise), error};
}

} // namespace

Result<OpenedDocument> FileSource::Open(const std::string& path)
{
    Close();
    // open() would take the name only up to the NUL, another file's.
    if (path.find('\0') != std::string::npos)
        return Error{"cannot open: a path cannot hold a NUL byte", ErrorKind::kNotFound};
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) return ErrnoError("cannot open", errno, ErrorKind::kIo);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return ErrnoError("cannot stat", errno, ErrorKind::kIo);
    if (S_ISDIR(status.st_mode)) return Error{"is a directory", ErrorKind::kDirectory};
    if (!S_ISREG(status.st_mode)) return Error{"not a regular file", ErrorKind::kIo};
    const uint64_t size = static_cast<uint64_t>(status.st_size);

    ssize_t got;
    do {
        got = ::pread(fd.get(), head_.data(), head_.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return ErrnoError("read error", errno, ErrorKind::kIo);
    std::span<const uint8_t> head(head_.data(), static_cast<size_t>(got));
    // A block cut short by the end of the file holds all of it.
    const bool headIsWholeFile = head.size() < head_.size() && head.size() >= size;
    fd_ = std::move(fd);
    io_.emplace(fd_.get(), size, head, headIsWholeFile);
    return OpenedDocument{io_->io(), size, head};
}

std::optional<Error> FileSource::ReadFailure() const
{
    if (!io_ || io_->lastErrno == 0) return std::nullopt;
    return ErrnoError("read error", io_->lastErrno, ErrorKind::kIo);
}

void FileSource::Account(FileResult& result) const { result.hostReads = io_ ? io_->counts.Reads() : 0; }

void FileSource::Close()
{
    io_.reset();
    fd_ = UniqueFd();
}

} // namespace riffmeta::host
