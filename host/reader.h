// Reading one document's metadata through the module: the source opens it,
// the first bytes identify it, the calling sequence runs over the source's
// HostIo, and the result comes back as a value.
#ifndef RIFFMETA_HOST_READER_H
#define RIFFMETA_HOST_READER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collector.h"
#include "http_io.h"
#include "identify.h"
#include "locations.h"
#include "module.h"
#include "source.h"
#include "stdin_source.h" // kStandardInput

namespace riffmeta::host {

// The settings of the location kinds' sources (SourceSettings: `http`, the
// client's bounds for URLs) are taken by a reader at its first location of
// each kind.
struct ReadOptions : SourceSettings {
    bool keepTrace = false; // keep the rendered SO routine calls
};

// Everything the host learnt about one document. `error` empty means it was read.
struct FileResult {
    std::string path;           // the location as given
    std::string error;          // one line naming the reason, or empty
    ErrorKind errorKind; // the stable kind beside `error`; kNone (empty) when read
    int errorNumber = 0;        // the errno behind `error`, when there is one
    std::optional<Identification> identification;
    std::optional<uint64_t> size;     // the document's length, whenever it is known (failures too)
    std::string typeName;             // the module's display name ("Windows Sound")
    std::vector<Property> properties; // in the order the module emitted them, then the derived ones
    // Read with the module's extended set (option 113, the default): its
    // properties have a "source" in JSON. Without it (--base-properties)
    // every form is as the base set's host wrote it.
    bool extended = false;
    uint64_t propertiesDropped = 0;   // past the bounds of a document (kMaxProperties, kMaxTextBytes)
    std::vector<std::string> trace;   // with ReadOptions::keepTrace
    std::vector<std::string> notes;   // call sequences that made no sense
    uint64_t hostReads = 0;           // Read calls the module made on the HostIo
    HttpStats http;                   // what a URL cost: requests and body bytes
    // Read, but not to its end: a bound of the source's stopped it (a server
    // without ranges); why, and the kind. Empty for a whole read.
    std::string incomplete;
    std::string_view incompleteKind;

    bool ok() const { return error.empty(); }
    void Fail(Error failure) // `failure` becomes the result's error
    {
        error = std::move(failure.reason);
        errorKind = failure.kind;
        errorNumber = failure.errorNumber;
    }
};

// One FilterProc, reused for every document this reader reads; each one gets
// its own HostIo and its own module reader (VwLocalUp .. VwLocalDown). Use a
// Reader on one thread at a time; it must not outlive its Module.
class Reader {
public:
    explicit Reader(const Module& module);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads the document at `location` through the source of its kind in
    // the location table (a path, "-" for standard input, a URL). A kind's
    // source is made at its first location and kept (a URL's connection stays
    // open).
    FileResult Read(const std::string& location, const ReadOptions& options = {});
    // Reads the document that a caller's `source` opens at `location` (the
    // streams of a host language, through the C interface).
    FileResult Read(DocumentSource& source, const std::string& location, const ReadOptions& options = {});

private:
    // Opens the document at `location` from `source` and reads it into
    // `result` (whose path is what is shown of it).
    void ReadFrom(DocumentSource& source, const std::string& location, const ReadOptions& options, FileResult& result);
    // The source that reads the locations of `kind`.
    Result<DocumentSource*> SourceFor(const LocationKind& kind, const ReadOptions& options);
    // Identification and the module's calling sequence over an open document.
    void ReadOpened(DocumentSource& source, const OpenedDocument& document, const ReadOptions& options,
                    FileResult& result);

    const Module& module_;
    FilterProc* proc_ = nullptr; // null when VwAllocProc failed
    std::vector<std::unique_ptr<DocumentSource>> sources_; // one per location kind, made at its first location
    TextDecoder decoder_;
    PropertyCollector collector_{decoder_, false}; // begun anew for each document
};

// What stands for `result` when its properties could not be held or
// rendered: its path, form and size, failed as out of memory.
FileResult OutOfMemoryResult(const FileResult& result);

// Reads one file with a reader of its own: the simplest way to use the host.
FileResult ReadFile(const Module& module, const std::string& path, const ReadOptions& options = {});

// Sets the host's option 112, the module's read-buffer size in KB, for the
// readers created from now on (0 clears it: the module's default). Returns
// false when the option store refuses it.
bool SetReadBufferKb(uint32_t kilobytes);
// The largest read buffer the tool and the C interface accept, in KB.
inline constexpr uint32_t kMaxBufferKb = 65536;

// Sets the host's option 113 for the readers created from now on: on, the
// module marks a text whose end it could not read (a cut marker after it,
// which the collector makes the text's `cut`) and emits its extended
// numbers (the WAVE format's further fields, ...), from which the host
// derives more (derived.cpp); off, it emits its base set only and the host
// adds nothing. The tool and the C interface turn it on unless asked not to.
bool SetExtendedProperties(bool on);
// What SetExtendedProperties set last (false before its first call).
bool ExtendedPropertiesOn();

} // namespace riffmeta::host

#endif
