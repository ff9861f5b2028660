// The one table of error kinds: a kind is made only from its constants, so a
// name the table lacks cannot reach the JSON or the C interface as "io".

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>

#include <cerrno>
#include <cstring>

#include "result.h"

namespace riffmeta::host::test {
namespace {

// Pins down ErrorKind from two sides. The compile-time checks refuse construction from text or a
// number, and since is_constructible also sees explicit constructors, a deliberate cast fails too.
// The tests then hold constants against their name, number and form flag, and check which kind
// ErrnoError picks for an errno value.
static_assert(!std::is_constructible_v<ErrorKind, std::string_view>);
static_assert(!std::is_constructible_v<ErrorKind, const char*>);
static_assert(!std::is_constructible_v<ErrorKind, int>);
static_assert(!std::is_convertible_v<std::string_view, ErrorKind>);

TEST(ErrorKinds, EachConstantIsItsOwnRowWithItsName)
{
    struct Case {
        ErrorKind kind;
        std::string_view name;
        // Not unique: three rows share RIFFMETA_ERROR_NOT_RIFF, so a number alone cannot tell an
        // empty file from another RIFF form; the name can.
        riffmeta_error_kind number;
        bool form;
    };
    const Case cases[] = {
        {ErrorKind::kNone, "", RIFFMETA_OK, false},
        {ErrorKind::kNotFound, "not_found", RIFFMETA_ERROR_NOT_FOUND, false},
        {ErrorKind::kEmpty, "empty", RIFFMETA_ERROR_NOT_RIFF, true},
        {ErrorKind::kOtherRiff, "other_riff", RIFFMETA_ERROR_NOT_RIFF, true},
        {ErrorKind::kNotRiff, "not_riff", RIFFMETA_ERROR_NOT_RIFF, true},
        {ErrorKind::kIo, "io", RIFFMETA_ERROR_IO, false},
        {ErrorKind::kMemory, "memory", RIFFMETA_ERROR_MEMORY, false},
        {ErrorKind::kProtocol, "protocol", RIFFMETA_ERROR_PROTOCOL, false},
        {ErrorKind::kNoCredentials, "no_credentials", RIFFMETA_ERROR_NO_CREDENTIALS, false},
        {ErrorKind::kSignatureRefused, "signature_refused", RIFFMETA_ERROR_SIGNATURE_REFUSED, false},
        {ErrorKind::kCredentialsExpired, "credentials_expired", RIFFMETA_ERROR_CREDENTIALS_EXPIRED, false},
        {ErrorKind::kAccessDenied, "access_denied", RIFFMETA_ERROR_ACCESS_DENIED, false},
        {ErrorKind::kNoBucket, "no_bucket", RIFFMETA_ERROR_NO_BUCKET, false},
        {ErrorKind::kWrongRegion, "wrong_region", RIFFMETA_ERROR_WRONG_REGION, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.kind.name(), c.name);
        EXPECT_EQ(c.kind.number(), c.number) << c.name;
        EXPECT_EQ(IsFormKind(c.kind), c.form) << c.name;
        // The overload taking a name must agree with the one taking a kind, down to the empty name
        // of kNone, which is no form.
        EXPECT_EQ(IsFormKind(c.name), c.form) << c.name;
    }
    EXPECT_TRUE(ErrorKind().empty());
    EXPECT_EQ(ErrorKindNameOfNumber(RIFFMETA_ERROR_NOT_RIFF), "not_riff"); // the number's own name, not a form's
    EXPECT_EQ(ErrorKindNameOfNumber(RIFFMETA_ERROR_ARGUMENT), "argument");
    // An unknown number gives an empty name, not a fallback such as "io".
    EXPECT_TRUE(ErrorKindNameOfNumber(-1).empty());
    EXPECT_FALSE(IsFormKind(std::string_view("no_such_kind")));
}

TEST(ErrorKinds, ErrnoValuesTakeTheirKindsAndSayWhy)
{
    // The last argument is only the fallback: ENOENT has a kind of its own, which wins over kIo.
    Error missing = ErrnoError("cannot open", ENOENT, ErrorKind::kIo);
    EXPECT_EQ(missing.kind, ErrorKind::kNotFound);
    // The expected text calls strerror too, because its wording depends on the C library and
    // locale.
    EXPECT_EQ(missing.reason, "cannot open: " + std::string(std::strerror(ENOENT)));
    EXPECT_EQ(missing.errorNumber, ENOENT);
    EXPECT_EQ(ErrnoError("cannot read directory", EACCES, ErrorKind::kDirectory).kind, ErrorKind::kPermission);
    // EIO keeps the caller's kDirectory and does not become kIo, whereas EACCES above overrides
    // the same fallback.
    EXPECT_EQ(ErrnoError("cannot read directory", EIO, ErrorKind::kDirectory).kind, ErrorKind::kDirectory);
}

} // namespace
} // namespace riffmeta::host::test
