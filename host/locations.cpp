// The table of location kinds. A row cites what its source defines (its
// prefixes, its error kinds, its factory); the order is the order of
// matching, the catch-all last.
#include "locations.h"

#include <array>
#include <cctype>
#include <vector>

#include "file_source.h"
#include "http_io.h"
#include "http_source.h"
#include "s3_list.h"
#include "s3_source.h"
#include "stdin_source.h"
#include "walk.h"

namespace riffmeta::host {
namespace {

constexpr std::string_view kStandardInputPrefix[] = {kStandardInput};

template <class S>
Result<std::unique_ptr<DocumentSource>> Made()
{
    return std::unique_ptr<DocumentSource>(std::make_unique<S>());
}

Result<std::unique_ptr<DocumentSource>> MakeHttpSource(const SourceSettings& settings)
{
    Result<std::unique_ptr<HttpSource>> made = HttpSource::Create(settings.http ? *settings.http : HttpSettings{});
    if (!made) return made.error();
    return std::unique_ptr<DocumentSource>(std::move(made).value());
}

// A URL of a scheme no row reads: refused with its scheme named, never
// taken as a path (which would say "No such file").
class UnsupportedSchemeSource final : public DocumentSource {
public:
    Result<OpenedDocument> Open(const std::string& location) override
    {
        return Error{UnsupportedSchemeReason(location), HttpFaultKind(HttpFault::Url)};
    }
    std::optional<Error> ReadFailure() const override { return std::nullopt; }
    IoCost Cost() const override { return {}; }
    void Close() override {}
};

bool HasScheme(std::string_view location) { return !SchemeOf(location).empty(); }

std::unique_ptr<LocationWalk> MakeTreeWalk(const std::string& root, bool followSymlinks, const SourceSettings&)
{
    return std::make_unique<TreeWalk>(root, followSymlinks);
}

std::unique_ptr<LocationWalk> MakeS3Walk(const std::string& root, bool, const SourceSettings& settings)
{
    return std::make_unique<S3Walk>(root, settings);
}

// The rows, in the order they are matched: a new kind is one more row.
std::span<const LocationKind> Rows()
{
    // Made at the first look, after every row's source has its kinds.
    static const std::string_view unsupportedKinds[] = {HttpFaultKind(HttpFault::Url)};
    static const LocationKind rows[] = {
        {.name = "standard input",
         .prefixes = kStandardInputPrefix,
         .whole = true,
         .makeSource = [](const SourceSettings&) { return Made<StandardInputSource>(); },
         .errorKinds = StandardInputSource::kErrorKinds},
        {.name = "http",
         .prefixes = kHttpPrefixes,
         .makeSource = MakeHttpSource,
         .errorKinds = HttpSource::ErrorKinds(),
         .spreadsOverWorkers = true,
         .url = true,
         .shown = RedactUrl},
        {.name = "s3",
         .prefixes = kS3Prefixes,
         .makeSource = S3Source::Create,
         .errorKinds = S3Source::ErrorKinds(),
         .spreadsOverWorkers = true,
         .url = true,
         .shown = RedactUrl, // no password belongs in one, but none is shown if written
         .makeWalk = MakeS3Walk},
        // After every row that reads a scheme.
        {.name = "unsupported scheme",
         .prefixes = {},
         .makeSource = [](const SourceSettings&) { return Made<UnsupportedSchemeSource>(); },
         .errorKinds = unsupportedKinds,
         .shown = RedactUrl,
         .matches = HasScheme,
         .unsupported = true},
        // The catch-all, last.
        {.name = "path",
         .prefixes = {},
         .makeSource = [](const SourceSettings&) { return Made<FileSource>(); },
         .errorKinds = FileSource::kErrorKinds,
         .localFile = true,
         .makeWalk = MakeTreeWalk},
    };
    return rows;
}

struct Table {
    std::span<const LocationKind> kinds = Rows();
    // The first bytes a prefix of a row can have, in either case: any other
    // location (most paths) goes to the catch-all at one look.
    std::array<bool, 256> startsPrefix{};
};

const Table& TheTable()
{
    static const Table table = [] {
        Table made;
        for (const LocationKind& kind : made.kinds) {
            for (std::string_view prefix : kind.prefixes) {
                const auto first = static_cast<unsigned char>(prefix.front());
                made.startsPrefix[first] = true;
                made.startsPrefix[static_cast<unsigned char>(std::toupper(first))] = true;
            }
            if (kind.matches != nullptr) { // a scheme begins with a letter
                for (int letter = 'a'; letter <= 'z'; ++letter)
                    made.startsPrefix[letter] = made.startsPrefix[std::toupper(letter)] = true;
            }
        }
        return made;
    }();
    return table;
}

std::span<const LocationKind> Kinds() { return TheTable().kinds; }

bool Matches(const LocationKind& kind, std::string_view location)
{
    if (kind.matches != nullptr) return kind.matches(location);
    if (kind.prefixes.empty()) return true;
    for (std::string_view prefix : kind.prefixes) {
        if (kind.whole ? location == prefix : BeginsWithAnyCase(location, prefix)) return true;
    }
    return false;
}

} // namespace

std::span<const LocationKind> LocationKinds() { return Kinds(); }

const LocationKind& LocationKindOf(std::string_view location)
{
    const Table& table = TheTable();
    const std::span<const LocationKind> kinds = table.kinds;
    if (location.empty() || !table.startsPrefix[static_cast<unsigned char>(location.front())]) return kinds.back();
    for (const LocationKind& kind : kinds) {
        if (Matches(kind, location)) return kind;
    }
    return kinds.back();
}

std::string ShownLocation(const LocationKind& kind, const std::string& location)
{
    return kind.shown != nullptr ? kind.shown(location) : location;
}

std::unique_ptr<LocationWalk> WalkOf(const std::string& root, bool followSymlinks, const SourceSettings& settings)
{
    const LocationKind& kind = LocationKindOf(root);
    return (kind.makeWalk != nullptr ? kind.makeWalk : MakeTreeWalk)(root, followSymlinks, settings);
}

bool IsUrl(std::string_view location) { return LocationKindOf(location).url; }

std::string_view SchemeOf(std::string_view location)
{
    // RFC 3986: a letter, then letters, digits, '+', '-', '.'. One letter
    // alone is left to paths ("C://" is a drive's spelling elsewhere).
    size_t end = location.find("://");
    if (end == std::string_view::npos || end < 2) return {};
    for (size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(location[i]);
        if (!(std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.')))) return {};
    }
    return location.substr(0, end);
}

std::string UnsupportedSchemeReason(std::string_view location)
{
    std::string reason = NotAUrlReason();
    // "not an http://, https:// or s3:// URL" -> "... (http://, https:// or s3://)"
    std::string known = reason.substr(std::string_view("not an ").size());
    known.resize(known.size() - std::string_view(" URL").size());
    return "the scheme " + std::string(SchemeOf(location)) + ":// is not supported (only " + known + ")";
}

std::string NotAUrlReason()
{
    std::vector<std::string_view> prefixes;
    for (const LocationKind& kind : Kinds()) {
        if (kind.url) prefixes.insert(prefixes.end(), kind.prefixes.begin(), kind.prefixes.end());
    }
    // "not an http://, https:// or s3:// URL"
    std::string reason = "not an ";
    for (size_t i = 0; i < prefixes.size(); ++i) {
        if (i > 0) reason += i + 1 == prefixes.size() ? " or " : ", ";
        reason += prefixes[i];
    }
    return reason + " URL";
}

bool BeginsWithAnyCase(std::string_view text, std::string_view lowerPrefix)
{
    if (text.size() < lowerPrefix.size()) return false;
    for (size_t i = 0; i < lowerPrefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != lowerPrefix[i]) return false;
    }
    return true;
}

} // namespace riffmeta::host
