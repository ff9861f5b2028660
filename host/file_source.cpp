// Opening a file and its head block.
#include "file_source.h"

#include <sys/stat.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace riffmeta::host {

// Opens a path as a document: the open, the checks on the file and the read of its first block run
// in that order, and the first failure becomes an Error. FileSource owns the descriptor and the
// head buffer, and FileDocument lays the module's IO object over both, so Close ends the document
// before it releases the descriptor. Read failures and the read count live in that IO object, so
// they must be asked for before Close.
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

Error FileRefusalError(FileRefusal refusal, int error)
{
    switch (refusal) {
    case FileRefusal::OpenFailed: return ErrnoError("cannot open", error, ErrorKind::kIo);
    case FileRefusal::StatFailed: return ErrnoError("cannot stat", error, ErrorKind::kIo);
    case FileRefusal::Directory: return Error{"is a directory", ErrorKind::kDirectory};
    case FileRefusal::NotRegular: return Error{"not a regular file", ErrorKind::kIo};
    case FileRefusal::PseudoFile: return Error{std::string(kPseudoFileReason), ErrorKind::kIo};
    // Shares the return after the switch, which gives the function a result on every path.
    case FileRefusal::ReadFailed: break;
    }
    return ErrnoError("read error", error, ErrorKind::kIo);
}

std::optional<FileRefusal> RefusalOf(int fd, const struct stat& status)
{
    if (S_ISDIR(status.st_mode)) return FileRefusal::Directory;
    if (!S_ISREG(status.st_mode)) return FileRefusal::NotRegular;
    // Comes after the regular-file test because fstat reports these files as regular too.
    if (IsPseudoFile(fd, status)) return FileRefusal::PseudoFile;
    return std::nullopt;
}

OpenedDocument FileDocument::Begin(int fd, uint64_t size, std::span<const uint8_t> head, size_t blockBytes)
{
    // A block cut short by the end of the file holds all of it.
    const bool headIsWholeFile = head.size() < blockBytes && head.size() >= size;
    // With a block of 4096 bytes, a file of 1000 is whole. One of exactly 4096 is not, and costs a
    // further pread to find its end. A short read of a longer file fails the size test, so the
    // rest is still fetched.
    io_.emplace(fd, size, head, headIsWholeFile);
    return OpenedDocument{io_->io(), size, head};
}

std::optional<Error> FileDocument::ReadFailure() const
{
    if (!io_ || io_->lastErrno == 0) return std::nullopt;
    return FileRefusalError(FileRefusal::ReadFailed, io_->lastErrno);
}

// Counts the module's Read calls, those served from the head block included, but not the pread
// made by Open.
IoCost FileDocument::Cost() const { return IoCost::Reads(io_ ? io_->counts.Reads() : 0); }

Result<OpenedDocument> FileSource::Open(const std::string& path)
{
    // The last document's IO object points into head_, which is about to be overwritten. A failed
    // Open therefore leaves no document open.
    Close();
    // open() would take the name only up to the NUL, another file's.
    if (path.find('\0') != std::string::npos)
        return Error{"cannot open: a path cannot hold a NUL byte", ErrorKind::kNotFound};
    UniqueFd fd(::open(path.c_str(), kFileOpenFlags));
    if (!fd.valid()) return FileRefusalError(FileRefusal::OpenFailed, errno);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return FileRefusalError(FileRefusal::StatFailed, errno);
    if (std::optional<FileRefusal> refusal = RefusalOf(fd.get(), status)) return FileRefusalError(*refusal, 0);
    const uint64_t size = static_cast<uint64_t>(status.st_size);

    ssize_t got;
    do {
        got = ::pread(fd.get(), head_.data(), head_.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return FileRefusalError(FileRefusal::ReadFailed, errno);
    // Until here the local fd owns the descriptor, so each early return closes it.
    fd_ = std::move(fd);
    return document_.Begin(fd_.get(), size, std::span<const uint8_t>(head_.data(), static_cast<size_t>(got)),
                           head_.size());
}

void FileSource::Close()
{
    document_.End();
    fd_ = UniqueFd();
}

} // namespace riffmeta::host
