// An opt-in way to open a batch of local files: the opens, the first blocks
// and the closes of up to kUringBatch files go to the kernel through one
// io_uring each, so that on a cold cache their disk reads overlap. Each file
// then goes through the same steps as with FileSource (a regular file, its
// length from fstat, the module's later Reads by pread) and gives the same
// results and errors. Where the kernel refuses a ring (an old kernel, a
// seccomp filter, io_uring disabled), Create gives nothing and the caller
// reads one file at a time as usual.
#ifndef RIFFMETA_HOST_URING_FEEDER_H
#define RIFFMETA_HOST_URING_FEEDER_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "source.h"

namespace riffmeta::host {

// The files one ring submission opens at most.
inline constexpr size_t kUringBatch = 32;

class UringFeeder {
public:
    // Null when this build has no io_uring or the kernel refuses a ring or
    // one of its operations.
    static std::unique_ptr<UringFeeder> Create();
    virtual ~UringFeeder() = default;

    // Opens `paths` (at most kUringBatch; a null entry is skipped) and reads
    // the first block of each regular file among them. Closes what an
    // earlier Prefetch opened.
    virtual void Prefetch(const std::vector<const std::string*>& paths) = 0;
    // The source whose next Open gives the prefetched `index`; null when that
    // path must be read the usual way (skipped, or the process ran out of
    // descriptors while the batch was open).
    virtual DocumentSource* Source(size_t index) = 0;
    // Closes every descriptor of the last Prefetch.
    virtual void Release() = 0;
};

} // namespace riffmeta::host

#endif
