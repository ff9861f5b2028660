// The tool's pipeline: paths from the command line and from lists go out to
// the workers in batches, directories are walked, and the finished output
// comes back in input order on the calling thread, which only reads lists,
// walks directories and writes. What a directory means (walked in its
// place; a file that vanishes while it is walked) is decided here.
#ifndef RIFFMETA_HOST_RUN_H
#define RIFFMETA_HOST_RUN_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pool.h"

namespace riffmeta::host {

struct RunInput {
    bool isList = false; // a file with one path per entry ("-": standard input)
    std::string value;
};

struct RunSettings {
    unsigned workers = 1;
    // Workers once the first URL is met, when more than `workers`: a URL's
    // worker mostly waits on the network (0: `workers` throughout).
    unsigned urlWorkers = 0;
    bool followSymlinks = false; // inside walked directories
    size_t batchFiles = 16;      // paths a worker takes at once
    char listSeparator = '\n';   // between the entries of a list: '\n', or '\0' as find -print0 writes
    // A file found in a walk that is not WAVE or AVI by its first bytes is
    // skipped, not failed; with this, each gets a line among the errors.
    bool listSkipped = false;
    // Open each batch's local files through io_uring (where the kernel
    // allows a ring; else one at a time, with the same output).
    bool ioUring = false;
    // How the workers start: copies of the descriptor table and of the
    // credentials are for a program that owns its process. Nothing here
    // hands a descriptor from one thread to another: the lists, the walks and
    // the output stay on the calling thread, and each worker opens and closes
    // its documents.
    WorkerStart workerStart;
    ReadOptions read;
};

// Turns one document's result into output text and error lines, on a
// worker's thread; must be safe to call from several workers at once.
using Render = std::function<void(FileResult&& result, std::string& out, std::string& err)>;

// What a piece of output stands for.
struct RunCounts {
    uint64_t files = 0;   // results rendered
    uint64_t failed = 0;  // of those, the failures
    uint64_t skipped = 0; // files of a walk that are not WAVE or AVI (not rendered)
};

// Receives the output in input order, on the thread that called RunInputs.
struct RunOutput {
    // A piece of the rendered output and of the error lines, and what it holds.
    std::function<void(std::string_view out, std::string_view err, const RunCounts& counts)> write;
    // A list has no more lines ready (a pipe whose writer is slow): what was
    // written should become visible before the pipeline waits for more.
    std::function<void()> flush;
};

// Reads every input and hands its output to `output`. A given path that is
// a directory is walked recursively in name order, without following
// symbolic links unless asked; sockets, FIFOs and devices found in a walk
// are skipped, and so are files that are not WAVE or AVI (Empty, Short,
// Rf64, Rifx, OtherRiff, NotRiff), which a given path would fail. Empty
// entries of a list are skipped. In a newline list one carriage return
// before each LF is dropped (CRLF line ends); a -0 list's entries are taken
// as they are. A directory in a list is walked too, unless the entry just
// before or after it lies inside it: then the list names its files itself
// (find's tree), which a walk would report a second time. A list or a
// directory that cannot be read is a failure in its place.
void RunInputs(const Module& module, const std::vector<RunInput>& inputs, const RunSettings& settings, Render render,
               const RunOutput& output);

} // namespace riffmeta::host

#endif
