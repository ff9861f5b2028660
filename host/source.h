// Where a document's bytes come from. A Reader opens each document through
// a DocumentSource: a location string in (a path for the file source, a URL
// for the HTTP one), the document's length, its first bytes and a HostIo
// out. The Reader identifies the form from those bytes and hands the HostIo
// to the module. Another kind of location is another source.
#ifndef RIFFMETA_HOST_SOURCE_H
#define RIFFMETA_HOST_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "io_cost.h"
#include "result.h"
#include <riffmeta/host_io.h>

namespace riffmeta::host {

// The bytes a source reads at offset 0 when it opens a document: the
// identification needs 12 of them, and a whole page costs the same read and
// holds the module's first Read (2 KiB from offset 4 by default) and all of
// a small file.
inline constexpr size_t kHeadBlockBytes = 4096;

struct OpenedDocument {
    HostIo* io = nullptr;          // what the module reads through; valid until Close
    uint64_t size = 0;             // the document's length in bytes (for a pipe: see LengthAfterRead)
    std::span<const uint8_t> head; // its first bytes: kHeadBlockBytes, or all of a shorter document
};

// One document at a time; used by one thread at a time.
class DocumentSource {
public:
    virtual ~DocumentSource() = default;

    // Opens the document `location` names and reads its first bytes. A
    // failure has a one-line reason and its kind (a directory's is
    // ErrorKind::kDirectory, which the tool walks instead).
    virtual Result<OpenedDocument> Open(const std::string& location) = 0;
    // After the module's calls, for a document whose length is learnt only by
    // reading it to its end (a pipe): reads the rest and returns the length.
    // Nothing for one whose length Open gave.
    virtual std::optional<uint64_t> LengthAfterRead() { return std::nullopt; }
    // After the module's calls: why a Read of the open document failed, if one did.
    virtual std::optional<Error> ReadFailure() const = 0;
    // After the module's calls: why the rest of the document was not read
    // when a bound of the source's ended the reading and nothing failed (a
    // server without ranges, read forward up to its budget), if so.
    virtual std::optional<Error> Incomplete() const { return std::nullopt; }
    // What the document cost: the module's Read calls, and a URL's requests
    // and bytes. Also after a failed Open.
    virtual IoCost Cost() const = 0;
    // Ends the open document; its HostIo goes with it. Harmless when none is open.
    virtual void Close() = 0;
};

} // namespace riffmeta::host

#endif
