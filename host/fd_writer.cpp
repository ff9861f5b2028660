// The tool's standard output: held small pieces, large ones written as they come.
#include "fd_writer.h"

#include <unistd.h>

#include <cerrno>

namespace riffmeta::host {

DescriptorWriter::DescriptorWriter(int fd, size_t bufferBytes, size_t directBytes)
    : fd_(fd), bufferBytes_(bufferBytes), directBytes_(directBytes)
{}

void DescriptorWriter::Write(std::string_view text)
{
    if (error_ != 0) return;
    if (text.size() < directBytes_ && held_.size() + text.size() <= bufferBytes_) {
        if (held_.capacity() == 0) held_.reserve(bufferBytes_);
        held_.append(text);
        return;
    }
    Flush();
    if (text.size() < directBytes_) {
        held_.append(text);
    } else {
        WriteOut(text);
    }
}

bool DescriptorWriter::Flush()
{
    if (!held_.empty()) {
        WriteOut(held_);
        held_.clear();
    }
    return error_ == 0;
}

void DescriptorWriter::WriteOut(std::string_view text)
{
    while (!text.empty() && error_ == 0) {
        ssize_t wrote = ::write(fd_, text.data(), text.size());
        if (wrote < 0) {
            if (errno != EINTR) error_ = errno;
            continue;
        }
        if (wrote == 0) { // no progress and no reason: never spin on it
            error_ = EIO;
            break;
        }
        text.remove_prefix(static_cast<size_t>(wrote)); // a pipe or a signal may take a part
    }
}

} // namespace riffmeta::host
