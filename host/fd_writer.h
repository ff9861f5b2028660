// Output to a descriptor without stdio: the tool's results leave in pieces
// as large as a batch, and a stdio stream would copy each into its buffer
// first. Small pieces still gather so that each costs no system call.
#ifndef RIFFMETA_HOST_FD_WRITER_H
#define RIFFMETA_HOST_FD_WRITER_H

#include <cstddef>
#include <string>
#include <string_view>

namespace riffmeta::host {

class DescriptorWriter {
public:
    // Pieces smaller than `directBytes` are held, up to `bufferBytes`.
    explicit DescriptorWriter(int fd, size_t bufferBytes = size_t{64} << 10, size_t directBytes = size_t{4} << 10);
    DescriptorWriter(const DescriptorWriter&) = delete;
    DescriptorWriter& operator=(const DescriptorWriter&) = delete;

    // Writes `text` after everything before it. After a failure nothing more
    // is written: the output is no longer whole, and the first error says why.
    void Write(std::string_view text);
    // Writes what is held. Returns false once any write has failed.
    bool Flush();
    // The errno of the first failed write, or 0.
    int error() const { return error_; }

private:
    void WriteOut(std::string_view text);

    int fd_;
    size_t bufferBytes_;
    size_t directBytes_;
    std::string held_;
    int error_ = 0;
};

} // namespace riffmeta::host

#endif
