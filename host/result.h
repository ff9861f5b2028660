// Errors as values: a Result holds either a value or the reason why there is
// none, a one-line message with a stable kind beside it. Nothing in the host
// library throws across the module's callbacks; the few allocations that can
// fail are caught at that boundary.
#ifndef RIFFMETA_HOST_RESULT_H
#define RIFFMETA_HOST_RESULT_H

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace riffmeta::host {

// The stable names of the kinds of failure, for programs that sort them
// (the JSON's "error_kind"); the message beside says the details. A URL's
// failures add the HTTP client's kinds (HttpFaultKind: url, timeout, tls,
// redirect, no_range_support, changed, protocol).
struct ErrorKind {
    static constexpr std::string_view kNotFound = "not_found";    // no such file (or it vanished during a walk)
    static constexpr std::string_view kPermission = "permission"; // not allowed to open or list it
    // Not RIFF WAVE or AVI, by the first bytes:
    static constexpr std::string_view kEmpty = "empty";          // a file of no bytes
    static constexpr std::string_view kShort = "short";          // a RIFF (RIFX, RF64) header cut before 12 bytes
    static constexpr std::string_view kRf64 = "rf64";            // the 64-bit WAVE form
    static constexpr std::string_view kRifx = "rifx";            // the big-endian RIFF container
    static constexpr std::string_view kOtherRiff = "other_riff"; // a RIFF form other than WAVE and AVI (WebP, MIDI)
    static constexpr std::string_view kNotRiff = "not_riff";     // anything else that is no RIFF file
    static constexpr std::string_view kIo = "io"; // opening or reading failed otherwise; not a regular file
    static constexpr std::string_view kDirectory =
        "directory";                                      // a directory where a file was expected, or one not walked
    static constexpr std::string_view kModule = "module"; // the filter module failed, or could not be loaded
    static constexpr std::string_view kMemory = "memory"; // the host ran out of memory on this file
};

// Whether a kind says the file is not WAVE or AVI by its first bytes (empty
// to not_riff): what a directory walk skips.
bool IsFormKind(std::string_view kind);
// The kind of a failed open or listing with `error` (an errno): not_found,
// permission, or `otherwise`.
std::string_view ErrorKindOfErrno(int error, std::string_view otherwise);

struct Error {
    std::string reason;                     // one line, no trailing newline, printable
    std::string_view kind = ErrorKind::kIo; // one of ErrorKind's (or the HTTP client's) names
    int errorNumber = 0;                    // the errno behind it, when there is one
};

template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<T>(state_); }
    const T& value() const& { return std::get<T>(state_); }
    T&& value() && { return std::get<T>(std::move(state_)); }
    const Error& error() const { return std::get<Error>(state_); }
    const std::string& reason() const { return error().reason; }

private:
    std::variant<T, Error> state_;
};

} // namespace riffmeta::host

#endif
