// TreeWalk. Entry types come from the directory itself (d_type); only a
// symbolic link that is followed, or a file system that gives no types,
// costs a stat.
#include "walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace riffmeta::host {
namespace {

Error Failure(std::string_view what, int error, ErrorKind otherwise)
{
    return Error{std::string(what) + std::strerror(error), ErrorKindOfErrno(error, otherwise), error};
}

std::string Join(const std::string& directory, const std::string& name)
{
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

unsigned char TypeOf(mode_t mode)
{
    if (S_ISDIR(mode)) return DT_DIR;
    if (S_ISREG(mode)) return DT_REG;
    if (S_ISLNK(mode)) return DT_LNK;
    return DT_UNKNOWN; // nothing to read
}

} // namespace

bool TreeWalk::Next(std::string& path, std::optional<Error>& failure)
{
    failure.reset();
    if (!started_) {
        started_ = true;
        if (!Enter(root_, true, path, failure)) return true;
    }
    for (;;) {
        if (stack_.empty()) return false;
        Level& level = stack_.back();
        if (level.next == level.entries.size()) {
            onPath_.erase(level.key);
            stack_.pop_back();
            continue;
        }
        const Entry& entry = level.entries[level.next++];
        std::string found = Join(level.path, entry.name);
        unsigned char type = entry.type;
        bool viaLink = false;
        struct stat status {};
        if (type == DT_UNKNOWN) {
            if (::lstat(found.c_str(), &status) != 0) {
                path = std::move(found);
                failure = Failure("vanished while the directory was walked: ", errno, ErrorKind::kIo);
                return true;
            }
            type = TypeOf(status.st_mode);
        }
        if (type == DT_LNK) {
            if (!follow_) continue;
            if (::stat(found.c_str(), &status) != 0) {
                path = std::move(found);
                failure = Failure("broken symbolic link: ", errno, ErrorKind::kIo);
                return true;
            }
            type = TypeOf(status.st_mode);
            viaLink = true;
        }
        if (type == DT_DIR) {
            // `level` and `entry` are not used past here.
            if (!Enter(std::move(found), viaLink, path, failure)) return true;
        } else if (type == DT_REG) {
            path = std::move(found);
            return true;
        }
        // Sockets, FIFOs and devices inside a walked tree are no documents.
    }
}

// A directory already on the path from the root (a link back up the tree)
// is skipped. A plain entry is opened without following a link that
// replaced it meanwhile.
bool TreeWalk::Enter(std::string path, bool mayFollow, std::string& failedPath, std::optional<Error>& failure)
{
    auto fail = [&](std::string where, int error) {
        failedPath = std::move(where);
        failure = Failure("cannot read directory: ", error, ErrorKind::kDirectory);
        return false;
    };
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (mayFollow ? 0 : O_NOFOLLOW);
    int fd = ::open(path.c_str(), flags);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        int error = errno;
        if (fd >= 0) ::close(fd);
        return fail(std::move(path), error);
    }
    Level level{std::move(path), Key{status.st_dev, status.st_ino}, {}, 0};
    if (onPath_.count(level.key) != 0) {
        ::close(fd);
        return true;
    }
    DIR* directory = ::fdopendir(fd);
    if (directory == nullptr) {
        int error = errno;
        ::close(fd);
        return fail(std::move(level.path), error);
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) break;
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        level.entries.push_back({std::string(name), entry->d_type});
    }
    int error = errno;
    ::closedir(directory);
    if (error != 0) return fail(std::move(level.path), error);
    std::sort(level.entries.begin(), level.entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    onPath_.insert(level.key);
    stack_.push_back(std::move(level));
    return true;
}

} // namespace riffmeta::host
