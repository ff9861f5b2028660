// The table of error kinds, checked, and the kinds of errno values.
#include "result.h"

#include <cerrno>
#include <cstring>
#include <ostream>

namespace riffmeta::host {
namespace {

// The C numbers in order with no gap, so that the first row of each number
// is its name and every number up to the last has one; names unique.
constexpr bool TableIsWellFormed()
{
    if (kErrorKinds[0].number != RIFFMETA_OK || !kErrorKinds[0].name.empty()) return false;
    for (size_t i = 1; i < std::size(kErrorKinds); ++i) {
        const int step = kErrorKinds[i].number - kErrorKinds[i - 1].number;
        if (step != 0 && step != 1) return false;
        if (kErrorKinds[i].form && kErrorKinds[i].number != RIFFMETA_ERROR_NOT_RIFF) return false;
        for (size_t j = 0; j < i; ++j)
            if (kErrorKinds[j].name == kErrorKinds[i].name) return false;
    }
    return true;
}
static_assert(TableIsWellFormed());

} // namespace

bool IsFormKind(std::string_view name)
{
    for (const ErrorKindRow& row : kErrorKinds)
        if (row.name == name) return row.form;
    return false;
}

std::string_view ErrorKindNameOfNumber(int number)
{
    for (const ErrorKindRow& row : kErrorKinds)
        if (row.number == number) return row.name;
    return {};
}

std::ostream& operator<<(std::ostream& out, ErrorKind kind) { return out << '"' << kind.name() << '"'; }

ErrorKind ErrorKindOfErrno(int error, ErrorKind otherwise)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: return ErrorKind::kNotFound;
    case EACCES:
    case EPERM: return ErrorKind::kPermission;
    default: return otherwise;
    }
}

Error ErrnoError(std::string_view what, int error, ErrorKind otherwise)
{
    std::string reason(what);
    reason += ": ";
    reason += std::strerror(error);
    return Error{std::move(reason), ErrorKindOfErrno(error, otherwise), error};
}

} // namespace riffmeta::host
