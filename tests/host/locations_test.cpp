// The table of location kinds: which row takes a location, what is shown of
// it, and what the rows promise (their error kinds, their flags).

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "locations.h"
#include "result.h"

namespace riffmeta::host::test {
namespace {

bool Lists(std::span<const std::string_view> kinds, std::string_view kind)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

TEST(LocationKinds, EachLocationGoesToItsRow)
{
    struct Case {
        std::string_view location;
        std::string_view kind;
    } cases[] = {
        {"-", "standard input"},
        {"./-", "path"}, // a file named "-"
        {"--", "path"},  // only "-" itself is standard input
        {"-x.wav", "path"},
        {"", "path"},
        {"a.wav", "path"},
        {"/srv/http://x.wav", "path"}, // a scheme only at the start
        {"http://h/a.wav", "http"},
        {"https://h/a.wav", "http"},
        {"HtTpS://h/a.wav", "http"}, // the scheme in any case
        {"http:/h/a.wav", "path"},
        {"http", "path"},
        {"ftp://h/a.wav", "unsupported scheme"}, // refused with its scheme named, not taken as a path
        {"S3://b/k.wav", "s3"},
        {"s3://b/prefix/", "s3"},
        {"s3:/b/k.wav", "path"},
        {"svn+ssh://h/a.wav", "unsupported scheme"},
        {"c://a.wav", "path"},    // one letter: a drive's spelling, left to paths
        {"1ab://a.wav", "path"},  // a scheme begins with a letter
        {"a_b://a.wav", "path"},  // and holds no '_'
        {"ab:/a.wav", "path"},
    };
    for (const Case& c : cases) EXPECT_EQ(LocationKindOf(c.location).name, c.kind) << c.location;
    EXPECT_TRUE(IsUrl("HTTP://h/x"));
    EXPECT_FALSE(IsUrl("-"));
    EXPECT_FALSE(IsUrl("x.wav"));
}

TEST(LocationKinds, WhatIsShownOfALocation)
{
    EXPECT_EQ(ShownLocation(LocationKindOf("https://u:secret@h/x.wav"), "https://u:secret@h/x.wav"),
              "https://u:***@h/x.wav");
    // A path is shown as given, even one that looks like user information.
    EXPECT_EQ(ShownLocation(LocationKindOf("u:secret@h/x.wav"), "u:secret@h/x.wav"), "u:secret@h/x.wav");
    EXPECT_EQ(ShownLocation(LocationKindOf("-"), "-"), "-");
    EXPECT_EQ(ShownLocation(LocationKindOf("ftp://u:pw@h/x.wav"), "ftp://u:pw@h/x.wav"), "ftp://u:***@h/x.wav");
    EXPECT_EQ(ShownLocation(LocationKindOf("s3://b/dir/x.wav"), "s3://b/dir/x.wav"), "s3://b/dir/x.wav");
    EXPECT_EQ(NotAUrlReason(), "not an http://, https:// or s3:// URL");
    EXPECT_EQ(UnsupportedSchemeReason("FTP://h/x.wav"),
              "the scheme FTP:// is not supported (only http://, https:// or s3://)");
}

TEST(LocationKinds, RowsAreWhole)
{
    std::span<const LocationKind> kinds = LocationKinds();
    ASSERT_FALSE(kinds.empty());
    EXPECT_TRUE(kinds.back().prefixes.empty()) << "the catch-all comes last";
    std::set<std::string_view> names;
    for (const LocationKind& kind : kinds) {
        EXPECT_TRUE(names.insert(kind.name).second) << kind.name;
        EXPECT_NE(kind.makeSource, nullptr) << kind.name;
        EXPECT_FALSE(kind.errorKinds.empty()) << kind.name;
        for (std::string_view prefix : kind.prefixes) {
            std::string lower(prefix);
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            EXPECT_EQ(prefix, lower) << kind.name << ": prefixes are matched in lower case";
            EXPECT_EQ(&LocationKindOf(prefix), &kind) << prefix << " is taken by an earlier row";
        }
        for (std::string_view error : kind.errorKinds) {
            EXPECT_FALSE(error.empty()) << kind.name;
            EXPECT_FALSE(IsFormKind(error)) << kind.name << ": " << error << " is the form's, not the source's";
        }
        // A URL's documents cost round trips; a local file never does.
        EXPECT_FALSE(kind.url && kind.localFile) << kind.name;
        EXPECT_EQ(kind.url, kind.spreadsOverWorkers) << kind.name;
        // What is shown of a URL never holds its password.
        if (kind.url) {
            EXPECT_NE(kind.shown, nullptr) << kind.name;
        }
    }
    const LocationKind& http = LocationKindOf("https://h/x");
    for (std::string_view kind : {"url", "timeout", "tls", "redirect", "no_range_support", "changed", "protocol",
                                  "not_found", "permission", "io"})
        EXPECT_TRUE(Lists(http.errorKinds, kind)) << kind;
    // An object store's: the client's, and the refusals that need their own remedy.
    const LocationKind& s3 = LocationKindOf("s3://b/k");
    for (std::string_view kind : {"url", "timeout", "changed", "not_found", "no_credentials", "signature_refused",
                                  "credentials_expired", "access_denied", "no_bucket", "wrong_region"})
        EXPECT_TRUE(Lists(s3.errorKinds, kind)) << kind;
    // The kinds that are walked: a folder, a bucket prefix.
    EXPECT_NE(LocationKindOf("x").makeWalk, nullptr);
    EXPECT_NE(s3.makeWalk, nullptr);
}

// Each kind's source is made once per reader; one that cannot be made fails
// the document, not the process.
TEST(LocationKinds, SourcesAreMadeFromTheirSettings)
{
    for (const LocationKind& kind : LocationKinds()) {
        Result<std::unique_ptr<DocumentSource>> made = kind.makeSource(SourceSettings{});
        if (!made) {
            // Only a URL's source needs a library (libcurl) that may be missing.
            EXPECT_TRUE(kind.url) << kind.name << ": " << made.reason();
            continue;
        }
        ASSERT_NE(made.value(), nullptr) << kind.name;
        // Before any document, a source has cost nothing.
        EXPECT_EQ(made.value()->Cost().hostReads, 0u) << kind.name;
        EXPECT_EQ(made.value()->Cost().http.requests, 0u) << kind.name;
        made.value()->Close();
    }
}

} // namespace
} // namespace riffmeta::host::test
