// Standard input as a document.
#include "stdin_source.h"

#include "file_source.h"
#include "identify.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace riffmeta::host {
namespace {

Error ReadError(int error) { return Error{std::string("read error: ") + std::strerror(error), ErrorKind::kIo, error}; }

} // namespace

Result<OpenedDocument> StandardInputSource::Open(const std::string&)
{
    Close();
    struct stat status {};
    if (::fstat(fd_, &status) != 0) return ReadError(errno);
    if (S_ISDIR(status.st_mode)) return Error{"is a directory", ErrorKind::kDirectory};
    if (S_ISREG(status.st_mode) && IsPseudoFile(fd_, status))
        return Error{std::string(kPseudoFileReason), ErrorKind::kIo};
    if (S_ISREG(status.st_mode)) {
        uint64_t size = static_cast<uint64_t>(status.st_size);
        ssize_t got;
        do {
            got = ::pread(fd_, head_.data(), head_.size(), 0);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return ReadError(errno);
        std::span<const uint8_t> head(head_.data(), static_cast<size_t>(got));
        file_.emplace(fd_, size, head, head.size() < head_.size() && head.size() >= size);
        return OpenedDocument{file_->io(), size, head};
    }
    stream_.emplace(fd_, keptBytes_, budgetBytes_);
    if (!stream_->TakeUpTo(head_.size())) return ReadError(stream_->lastErrno);
    std::span<const uint8_t> head(head_.data(), stream_->CopyKept(0, head_.data(), head_.size()));
    // A stream that ends within its first block is known whole, as a file
    // is. Of a longer one the module is told the largest 32-bit length, as
    // of a file above 4 GiB: it walks the form as far as the stream goes.
    if (stream_->atEnd) return OpenedDocument{stream_->io(), stream_->taken, head};
    // Not WAVE or AVI by its first bytes: no reason to read on (the stream
    // may never end: a device, /dev/zero).
    if (Result<Identification> id = Identify(head.first(std::min(head.size(), kIdentifyHeadBytes)), kTellSaturated,
                                             ExtendedFormsRead());
        !id)
        return id.error();
    stream_->assumedSize = kTellSaturated;
    return OpenedDocument{stream_->io(), kTellSaturated, head};
}

std::optional<uint64_t> StandardInputSource::LengthAfterRead()
{
    if (!stream_) return std::nullopt;
    // To the end, so that the length is known and the writer is not cut off
    // in the middle of its output.
    stream_->Drain();
    return stream_->taken;
}

std::optional<Error> StandardInputSource::ReadFailure() const
{
    if (file_ && file_->lastErrno != 0) return ReadError(file_->lastErrno);
    if (!stream_) return std::nullopt;
    if (stream_->lastErrno != 0) return ReadError(stream_->lastErrno);
    if (!stream_->failure.empty()) return Error{stream_->failure, ErrorKind::kIo};
    return std::nullopt;
}

IoCost StandardInputSource::Cost() const
{
    return IoCost::Reads(file_ ? file_->counts.Reads() : stream_ ? stream_->readCalls : 0);
}

void StandardInputSource::Close()
{
    file_.reset();
    stream_.reset();
}

} // namespace riffmeta::host
