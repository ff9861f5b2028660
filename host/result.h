// Errors as values: a Result holds either a value or the one-line reason why
// there is none. Nothing in the host library throws across the module's
// callbacks; the few allocations that can fail are caught at that boundary.
#ifndef RIFFMETA_HOST_RESULT_H
#define RIFFMETA_HOST_RESULT_H

#include <string>
#include <utility>
#include <variant>

namespace riffmeta::host {

struct Error {
    std::string reason; // one line, no trailing newline, printable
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
    const std::string& reason() const { return std::get<Error>(state_).reason; }

private:
    std::variant<T, Error> state_;
};

} // namespace riffmeta::host

#endif
