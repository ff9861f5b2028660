// Errors as values: a Result holds either a value or the reason why there is
// none, a one-line message with a stable kind beside it. Nothing in the host
// library throws across the module's callbacks; the few allocations that can
// fail are caught at that boundary.
#ifndef RIFFMETA_HOST_RESULT_H
#define RIFFMETA_HOST_RESULT_H

#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <riffmeta/riffmeta_host.h>

namespace riffmeta::host {

// Every kind of failure, once: its stable name (the JSON's "error_kind",
// riffmeta_error_kind_name), its number in the C interface
// (riffmeta_error_kind) and whether it says the file is not WAVE or AVI by
// its first bytes. Rows go in C-number order; a number's name is its first
// row's. A new kind is one row here, one ErrorKind constant below, and, when
// it has a new C number, the enumerator in riffmeta_host.h at the end.
struct ErrorKindRow {
    std::string_view name;
    riffmeta_error_kind number;
    bool form = false; // empty to not_riff: what a directory walk skips
};
inline constexpr ErrorKindRow kErrorKinds[] = {
    {"", RIFFMETA_OK},                                  // none: the document was read
    {"not_found", RIFFMETA_ERROR_NOT_FOUND},            // no such file (or it vanished during a walk); HTTP 404, 410
    {"permission", RIFFMETA_ERROR_PERMISSION},          // not allowed to open or list it; HTTP 401, 403, 407
    {"not_riff", RIFFMETA_ERROR_NOT_RIFF, true},        // anything else that is no RIFF file
    {"empty", RIFFMETA_ERROR_NOT_RIFF, true},           // a file of no bytes
    {"short", RIFFMETA_ERROR_NOT_RIFF, true},           // a RIFF (RIFX, RF64) header cut before 12 bytes
    {"rf64", RIFFMETA_ERROR_NOT_RIFF, true},            // the 64-bit WAVE form
    {"rifx", RIFFMETA_ERROR_NOT_RIFF, true},            // the big-endian RIFF container
    {"other_riff", RIFFMETA_ERROR_NOT_RIFF, true},      // a RIFF form other than WAVE and AVI (WebP, MIDI)
    {"io", RIFFMETA_ERROR_IO},                          // opening or reading failed otherwise; not a regular file
    {"directory", RIFFMETA_ERROR_DIRECTORY},            // a directory where a file was expected, or one not walked
    {"module", RIFFMETA_ERROR_MODULE},                  // the filter module failed, or could not be loaded
    {"url", RIFFMETA_ERROR_URL},                        // not a URL that can be read
    {"timeout", RIFFMETA_ERROR_TIMEOUT},                // no connection in time, a stall, a request or file too long
    {"tls", RIFFMETA_ERROR_TLS},                        // the certificate or the TLS handshake was refused
    {"redirect", RIFFMETA_ERROR_REDIRECT},              // too many redirects, or one refused
    {"no_range_support", RIFFMETA_ERROR_NO_RANGE_SUPPORT}, // the server ignores range requests
    {"changed", RIFFMETA_ERROR_CHANGED},                // the remote file changed while it was read
    {"memory", RIFFMETA_ERROR_MEMORY},                  // the host ran out of memory on this file
    {"argument", RIFFMETA_ERROR_ARGUMENT},              // the C interface's misuse: no document was read
    {"protocol", RIFFMETA_ERROR_PROTOCOL},              // the server's answer is not HTTP, or its headers too long
    {"no_credentials", RIFFMETA_ERROR_NO_CREDENTIALS},  // s3://: no AWS credentials found, and not read unsigned
    {"signature_refused", RIFFMETA_ERROR_SIGNATURE_REFUSED}, // s3://: key id, secret, session token or clock refused
    {"credentials_expired", RIFFMETA_ERROR_CREDENTIALS_EXPIRED}, // s3://: the session token has expired
    {"access_denied", RIFFMETA_ERROR_ACCESS_DENIED},    // s3://: valid credentials, not allowed this object or bucket
    {"no_bucket", RIFFMETA_ERROR_NO_BUCKET},            // s3://: no such bucket
    {"wrong_region", RIFFMETA_ERROR_WRONG_REGION},      // s3://: the bucket is in another region
};

// A kind of failure: a row of kErrorKinds. Only the constants below make
// one, so a kind without a name or a C number does not compile.
class ErrorKind {
public:
    static const ErrorKind kNone; // the document was read
    static const ErrorKind kNotFound;
    static const ErrorKind kPermission;
    static const ErrorKind kNotRiff;
    static const ErrorKind kEmpty;
    static const ErrorKind kShort;
    static const ErrorKind kRf64;
    static const ErrorKind kRifx;
    static const ErrorKind kOtherRiff;
    static const ErrorKind kIo;
    static const ErrorKind kDirectory;
    static const ErrorKind kModule;
    static const ErrorKind kUrl;
    static const ErrorKind kTimeout;
    static const ErrorKind kTls;
    static const ErrorKind kRedirect;
    static const ErrorKind kNoRangeSupport;
    static const ErrorKind kChanged;
    static const ErrorKind kMemory;
    static const ErrorKind kArgument;
    static const ErrorKind kProtocol;
    static const ErrorKind kNoCredentials;
    static const ErrorKind kSignatureRefused;
    static const ErrorKind kCredentialsExpired;
    static const ErrorKind kAccessDenied;
    static const ErrorKind kNoBucket;
    static const ErrorKind kWrongRegion;

    constexpr ErrorKind() : index_(0) {} // kNone: the table starts with it

    constexpr const ErrorKindRow& row() const { return kErrorKinds[index_]; }
    constexpr std::string_view name() const { return row().name; }
    constexpr operator std::string_view() const { return name(); }
    constexpr riffmeta_error_kind number() const { return row().number; }
    constexpr bool empty() const { return index_ == 0; }

    friend constexpr bool operator==(ErrorKind a, ErrorKind b) { return a.index_ == b.index_; }
    // By name, for tests and tables that spell kinds.
    friend constexpr bool operator==(ErrorKind a, std::string_view name) { return a.name() == name; }
    friend std::ostream& operator<<(std::ostream& out, ErrorKind kind);

private:
    constexpr explicit ErrorKind(uint8_t index) : index_(index) {}
    uint8_t index_;
};

// Each constant is the row that spells its name: a constant and its row
// cannot drift apart.
constexpr uint8_t ErrorKindIndex(std::string_view name)
{
    for (uint8_t i = 0; i < std::size(kErrorKinds); ++i)
        if (kErrorKinds[i].name == name) return i;
    throw "no such error kind"; // in a constant expression: a compile-time error
}
inline constexpr ErrorKind ErrorKind::kNone{ErrorKindIndex("")};
inline constexpr ErrorKind ErrorKind::kNotFound{ErrorKindIndex("not_found")};
inline constexpr ErrorKind ErrorKind::kPermission{ErrorKindIndex("permission")};
inline constexpr ErrorKind ErrorKind::kNotRiff{ErrorKindIndex("not_riff")};
inline constexpr ErrorKind ErrorKind::kEmpty{ErrorKindIndex("empty")};
inline constexpr ErrorKind ErrorKind::kShort{ErrorKindIndex("short")};
inline constexpr ErrorKind ErrorKind::kRf64{ErrorKindIndex("rf64")};
inline constexpr ErrorKind ErrorKind::kRifx{ErrorKindIndex("rifx")};
inline constexpr ErrorKind ErrorKind::kOtherRiff{ErrorKindIndex("other_riff")};
inline constexpr ErrorKind ErrorKind::kIo{ErrorKindIndex("io")};
inline constexpr ErrorKind ErrorKind::kDirectory{ErrorKindIndex("directory")};
inline constexpr ErrorKind ErrorKind::kModule{ErrorKindIndex("module")};
inline constexpr ErrorKind ErrorKind::kUrl{ErrorKindIndex("url")};
inline constexpr ErrorKind ErrorKind::kTimeout{ErrorKindIndex("timeout")};
inline constexpr ErrorKind ErrorKind::kTls{ErrorKindIndex("tls")};
inline constexpr ErrorKind ErrorKind::kRedirect{ErrorKindIndex("redirect")};
inline constexpr ErrorKind ErrorKind::kNoRangeSupport{ErrorKindIndex("no_range_support")};
inline constexpr ErrorKind ErrorKind::kChanged{ErrorKindIndex("changed")};
inline constexpr ErrorKind ErrorKind::kMemory{ErrorKindIndex("memory")};
inline constexpr ErrorKind ErrorKind::kArgument{ErrorKindIndex("argument")};
inline constexpr ErrorKind ErrorKind::kProtocol{ErrorKindIndex("protocol")};
inline constexpr ErrorKind ErrorKind::kNoCredentials{ErrorKindIndex("no_credentials")};
inline constexpr ErrorKind ErrorKind::kSignatureRefused{ErrorKindIndex("signature_refused")};
inline constexpr ErrorKind ErrorKind::kCredentialsExpired{ErrorKindIndex("credentials_expired")};
inline constexpr ErrorKind ErrorKind::kAccessDenied{ErrorKindIndex("access_denied")};
inline constexpr ErrorKind ErrorKind::kNoBucket{ErrorKindIndex("no_bucket")};
inline constexpr ErrorKind ErrorKind::kWrongRegion{ErrorKindIndex("wrong_region")};

// Whether a kind says the file is not WAVE or AVI by its first bytes (empty
// to not_riff): what a directory walk skips.
constexpr bool IsFormKind(ErrorKind kind) { return kind.row().form; }
// The same for a kind's name, as the JSON spells it.
bool IsFormKind(std::string_view name);
// The stable name of a C number (riffmeta_error_kind_name), or an empty view
// for RIFFMETA_OK and numbers no row has.
std::string_view ErrorKindNameOfNumber(int number);
// The kind of a failed open or listing with `error` (an errno): not_found,
// permission, or `otherwise`.
ErrorKind ErrorKindOfErrno(int error, ErrorKind otherwise);

struct Error {
    std::string reason;                     // one line, no trailing newline, printable
    ErrorKind kind = ErrorKind::kIo;
    int errorNumber = 0;                    // the errno behind it, when there is one
};

// "what: strerror(error)", of the kind of the errno (ErrorKindOfErrno).
Error ErrnoError(std::string_view what, int error, ErrorKind otherwise);

template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<T>(state_); }
    const T& value() const& { return std::get<T>(state_); }
    T&& value() && { return std::get<T>(std::move(state_)); }
    const Error& error() const { return std::get<Error>(state_); }
    const std::string& reason() const { return error().reason; }

private:
    std::variant<T, Error> state_;
};

} // namespace riffmeta::host

#endif
