// Reading one file's metadata through the module: identification, the
// document's HostIo and reader, the calling sequence, the result as a value.
#ifndef RIFFMETA_HOST_READER_H
#define RIFFMETA_HOST_READER_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "file_io.h"
#include "identify.h"
#include "module.h"
#include "properties.h"

namespace riffmeta::host {

struct ReadOptions {
    bool keepTrace = false; // keep the rendered SO routine calls
};

// Everything the host learnt about one file. `error` empty means it was read.
struct FileResult {
    std::string path;
    std::string error;   // one line naming the reason, or empty
    int errorNumber = 0; // the errno behind `error` when opening failed
    std::optional<Identification> identification;
    std::string typeName;             // the module's display name ("Windows Sound")
    std::vector<Property> properties; // in the order the module emitted them
    std::vector<std::string> trace;   // with ReadOptions::keepTrace
    std::vector<std::string> notes;   // call sequences that made no sense
    uint64_t hostReads = 0;           // Read calls the module made on the HostIo
    bool isDirectory = false;         // the path named a directory (error "is a directory")

    bool ok() const { return error.empty(); }
};

// One FilterProc, reused for every file this reader reads; each file gets
// its own HostIo and its own module reader (VwLocalUp .. VwLocalDown). Use a
// Reader on one thread at a time; it must not outlive its Module.
class Reader {
public:
    explicit Reader(const Module& module);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    FileResult Read(const std::string& path, const ReadOptions& options = {});

private:
    const Module& module_;
    FilterProc* proc_ = nullptr; // null when VwAllocProc failed
    TextDecoder decoder_;
    std::array<uint8_t, kHeadBlockBytes> head_; // each file's first block, reused
};

// Reads one file with a reader of its own: the simplest way to use the host.
FileResult ReadFile(const Module& module, const std::string& path, const ReadOptions& options = {});

// Sets the host's option 112, the module's read-buffer size in KB, for the
// readers created from now on (0 clears it: the module's default). Returns
// false when the option store refuses it.
bool SetReadBufferKb(uint32_t kilobytes);

} // namespace riffmeta::host

#endif
