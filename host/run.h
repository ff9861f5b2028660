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
    ReadOptions read;
};

// Turns one document's result into output text and error lines, on a
// worker's thread; must be safe to call from several workers at once.
using Render = std::function<void(FileResult&& result, std::string& out, std::string& err)>;

// Receives the output in input order, on the thread that called RunInputs.
struct RunOutput {
    // A piece of the rendered output and of the error lines; `files` and
    // `failed` count the results it holds.
    std::function<void(std::string_view out, std::string_view err, uint64_t files, uint64_t failed)> write;
    // A list has no more lines ready (a pipe whose writer is slow): what was
    // written should become visible before the pipeline waits for more.
    std::function<void()> flush;
};

// Reads every input and hands its output to `output`. A given path that is
// a directory is walked recursively in name order, without following
// symbolic links unless asked; sockets, FIFOs and devices found in a walk
// are skipped. Empty entries of a list are skipped; a trailing carriage
// return is kept, as a file name may end in one. A list or a directory that
// cannot be read is a failure in its place.
void RunInputs(const Module& module, const std::vector<RunInput>& inputs, const RunSettings& settings, Render render,
               const RunOutput& output);

} // namespace riffmeta::host

#endif
