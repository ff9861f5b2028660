// The kinds of errno values.
#include "result.h"

#include <cerrno>

namespace riffmeta::host {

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
