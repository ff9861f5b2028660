// "-": the document on standard input. Redirected from a regular file, it
// is read as a file is; from a pipe, forward only through a StreamHostIo,
// to its end (the length is known only there) or its byte budget. A pipe
// whose first bytes are not WAVE or AVI fails at once, with the reason.
#ifndef RIFFMETA_HOST_STDIN_SOURCE_H
#define RIFFMETA_HOST_STDIN_SOURCE_H

#include <array>
#include <optional>
#include <string_view>

#include "file_io.h"
#include "source.h"
#include "stream_io.h"

namespace riffmeta::host {

// The location that names the document on standard input.
inline constexpr std::string_view kStandardInput = "-";

class StandardInputSource final : public DocumentSource {
public:
    // Reads `fd` (standard input unless a test gives another), keeping the
    // latest `keptBytes` of a pipe for the module's seeks back and reading
    // at most `budgetBytes` of it.
    explicit StandardInputSource(int fd = 0, size_t keptBytes = kStreamKeptBytes,
                                 uint64_t budgetBytes = kStreamBudgetBytes)
        : fd_(fd), keptBytes_(keptBytes), budgetBytes_(budgetBytes)
    {}
    StandardInputSource(const StandardInputSource&) = delete;
    StandardInputSource& operator=(const StandardInputSource&) = delete;

    // The kinds of its failures.
    static constexpr std::string_view kErrorKinds[] = {ErrorKind::kIo, ErrorKind::kDirectory};

    // `location` is not looked at: there is one standard input.
    Result<OpenedDocument> Open(const std::string& location) override;
    std::optional<uint64_t> LengthAfterRead() override;
    std::optional<Error> ReadFailure() const override;
    IoCost Cost() const override;
    void Close() override;

private:
    int fd_;
    size_t keptBytes_;
    uint64_t budgetBytes_;
    std::optional<FileHostIo> file_;     // redirected from a regular file
    std::optional<StreamHostIo> stream_; // a pipe, a terminal, a socket
    std::array<uint8_t, kHeadBlockBytes> head_;
};

} // namespace riffmeta::host

#endif
