// Reading one file's metadata through the module: identification, the
// document's HostIo and reader, the calling sequence, the result as a value.
#ifndef RIFFMETA_HOST_READER_H
#define RIFFMETA_HOST_READER_H

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_io.h"
#include "http_io.h"
#include "identify.h"
#include "module.h"
#include "properties.h"

namespace riffmeta::host {

struct ReadOptions {
    bool keepTrace = false; // keep the rendered SO routine calls
    // The client's bounds for http:// and https:// paths; null: the defaults.
    const HttpSettings* http = nullptr;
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
    // A stable name of the reason beside `error` where the host has one
    // (the HTTP client's kinds: HttpFaultKind); empty otherwise.
    std::string_view errorKind;
    HttpStats http; // what a URL cost: requests and body bytes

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

    // Reads a path or, when it begins with http:// or https://, a URL. The
    // reader's HTTP client (one connection, kept open) is made at the first URL.
    FileResult Read(const std::string& path, const ReadOptions& options = {});

private:
    FileResult ReadUrl(const std::string& url, const ReadOptions& options);
    // The module's calling sequence over `io`, whose first bytes are `head`;
    // false when the file was refused before the module opened it.
    bool ReadDocument(HostIo* io, std::span<const uint8_t> head, uint64_t fileSize, const ReadOptions& options,
                      FileResult& result);
    // The file's error after the module ran, from its open status, the
    // source's read error (empty: none) and the collector, in that order;
    // true when the read error is the one given.
    bool Conclude(const std::string& readError, FileResult& result) const;

    const Module& module_;
    FilterProc* proc_ = nullptr; // null when VwAllocProc failed
    TextDecoder decoder_;
    std::array<uint8_t, kHeadBlockBytes> head_; // each file's first block, reused
    std::unique_ptr<HttpIo> http_;              // made at the first URL
    VwStatus openStatus_ = VW_OK;               // of the last document
    bool outOfMemory_ = false;
};

// Reads one file with a reader of its own: the simplest way to use the host.
FileResult ReadFile(const Module& module, const std::string& path, const ReadOptions& options = {});

// Sets the host's option 112, the module's read-buffer size in KB, for the
// readers created from now on (0 clears it: the module's default). Returns
// false when the option store refuses it.
bool SetReadBufferKb(uint32_t kilobytes);

} // namespace riffmeta::host

#endif
