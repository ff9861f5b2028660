// The form kinds and the kinds of errno values.
#include "result.h"

#include <cerrno>

namespace riffmeta::host {

bool IsFormKind(std::string_view kind)
{
    return kind == ErrorKind::kEmpty || kind == ErrorKind::kShort || kind == ErrorKind::kRf64 ||
           kind == ErrorKind::kRifx || kind == ErrorKind::kOtherRiff || kind == ErrorKind::kNotRiff;
}

std::string_view ErrorKindOfErrno(int error, std::string_view otherwise)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: return ErrorKind::kNotFound;
    case EACCES:
    case EPERM: return ErrorKind::kPermission;
    default: return otherwise;
    }
}

} // namespace riffmeta::host
