// The kinds of location a document can be named by: a local path, "-" for
// standard input, an http:// or https:// URL. One row each, in
// locations.cpp; whatever depends on a location's kind (which source reads
// it, what is shown of it, whether it ends a batch, whether the C API's URL
// entry takes it, what Python hands where) reads the row. A new kind is a
// new row and its source's files.
#ifndef RIFFMETA_HOST_LOCATIONS_H
#define RIFFMETA_HOST_LOCATIONS_H

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "result.h"
#include "source.h"

namespace riffmeta::host {

struct HttpSettings;
struct S3Settings;
class LocationWalk;

// What the sources of the kinds are made with; a null member: that kind's defaults.
struct SourceSettings {
    const HttpSettings* http = nullptr; // the client's bounds for http://, https:// and s3://
    const S3Settings* s3 = nullptr;     // endpoint, region, addressing, unsigned for s3://
};

struct LocationKind {
    std::string_view name; // for messages and tests: "path", "standard input", "http"
    // What a location of this kind begins with, in lower case (matched in
    // any case); none: every location no other row takes.
    std::span<const std::string_view> prefixes;
    bool whole = false; // the location is exactly its prefix ("-"), not only begins with it
    // Makes the source of this kind's locations; a reader makes one at its
    // first location of the kind and keeps it (a URL's keeps its connection).
    Result<std::unique_ptr<DocumentSource>> (*makeSource)(const SourceSettings& settings) = nullptr;
    // The error kinds its failures carry, beside those of the form
    // (IsFormKind) and the reader's own (module, memory).
    std::span<const std::string_view> errorKinds;
    // Each document costs round trips: it ends its batch, so that such
    // documents spread over the workers, and the run grows to its URL workers.
    bool spreadsOverWorkers = false;
    // Opened by open(2) as FileSource does: the io_uring feeder may open it
    // in a batch.
    bool localFile = false;
    // A URL: riffmeta_read_url takes it, and Python reads it one at a time.
    bool url = false;
    // What every output shows of such a location (a URL's password never);
    // null: the location as given.
    std::string (*shown)(std::string_view location) = nullptr;
    // Walks a location of this kind whose source said kDirectory (a folder,
    // a bucket prefix); null: none is walked.
    std::unique_ptr<LocationWalk> (*makeWalk)(const std::string& root, bool followSymlinks,
                                              const SourceSettings& settings) = nullptr;
    // Takes what its prefixes cannot name (null: the prefixes decide).
    bool (*matches)(std::string_view location) = nullptr;
    // No source reads it (a URL of a scheme no row knows): named on the
    // command line it is a usage error; in a list or through the C API, the
    // document fails with the kind `url`.
    bool unsupported = false;
};

// Every row, the catch-all (local paths) last.
std::span<const LocationKind> LocationKinds();
// The row that reads `location`: the first whose prefix it has.
const LocationKind& LocationKindOf(std::string_view location);
// What the outputs show of `location`.
std::string ShownLocation(const LocationKind& kind, const std::string& location);
// The walk of `root` by its row (a directory's when the row has none).
std::unique_ptr<LocationWalk> WalkOf(const std::string& root, bool followSymlinks, const SourceSettings& settings);
// True for a location that a URL row reads.
bool IsUrl(std::string_view location);

// The scheme of a location that begins with one ("ftp" of "ftp://h/x"),
// or empty.
std::string_view SchemeOf(std::string_view location);
// Why a location of the unsupported row is refused: it names its scheme and
// the schemes that are read.
std::string UnsupportedSchemeReason(std::string_view location);

// Why a location that no URL row takes is not a URL: "not an http:// or
// https:// URL", naming every URL row's prefixes.
std::string NotAUrlReason();

// Whether `text` begins with `lowerPrefix` (given in lower case) in any case.
bool BeginsWithAnyCase(std::string_view text, std::string_view lowerPrefix);

} // namespace riffmeta::host

#endif
