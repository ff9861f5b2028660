// A directory walk: the files under one folder, depth first in name order,
// as the tool and the C interface's riffmeta_walk_* give them. Each folder
// is entered once on any path from the top (a symbolic link back up the
// tree is not followed round); sockets, FIFOs and devices are left out;
// symbolic links are followed only when asked. It gives paths and reads
// nothing: whoever reads them skips what is not WAVE or AVI.
#ifndef RIFFMETA_HOST_WALK_H
#define RIFFMETA_HOST_WALK_H

#include <sys/types.h>

#include <compare>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "result.h"

namespace riffmeta::host {

// The documents under a location that is walked: a directory's files, a
// bucket prefix's objects.
class LocationWalk {
public:
    virtual ~LocationWalk() = default;
    // The next document into `path`, with `failure` set when it is a part
    // that could not be read; false at the end.
    virtual bool Next(std::string& path, std::optional<Error>& failure) = 0;
};

class TreeWalk final : public LocationWalk {
public:
    TreeWalk(std::string root, bool followSymlinks) : root_(std::move(root)), follow_(followSymlinks) {}

    // The next file into `path`, with `failure` set when it is a part of the
    // tree that could not be read (a folder, a broken link, an entry that
    // vanished); false at the end.
    bool Next(std::string& path, std::optional<Error>& failure) override;

private:
    struct Key {
        dev_t device;
        ino_t inode;
        auto operator<=>(const Key&) const = default;
    };
    struct Entry {
        std::string name;
        unsigned char type;
    };
    struct Level {
        std::string path;
        Key key;
        std::vector<Entry> entries; // sorted by name
        size_t next = 0;
    };

    // Lists `path` and makes it the current level, or gives its failure.
    bool Enter(std::string path, bool mayFollow, std::string& failedPath, std::optional<Error>& failure);

    std::string root_;
    bool follow_;
    bool started_ = false;
    std::vector<Level> stack_;
    std::set<Key> onPath_;
};

} // namespace riffmeta::host

#endif
