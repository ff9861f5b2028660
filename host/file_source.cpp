// Opening a file and its head block.
#include "file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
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

bool IsPseudoFile(int fd, const struct stat& status)
{
#ifdef __linux__
    if (status.st_size != 0) return false;
    struct statfs system {};
    if (::fstatfs(fd, &system) != 0) return false; // then read as the empty file it says it is
    switch (static_cast<unsigned long>(system.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC: return true;
    default: return false;
    }
#else
    (void)fd;
    (void)status;
    return false;
#endif
}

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
    if (IsPseudoFile(fd.get(), status)) return Error{std::string(kPseudoFileReason), ErrorKind::kIo};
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
