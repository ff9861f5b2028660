// The host's IO object over HTTP and HTTPS. A document is read with range
// requests: the first (the head) asks for the file's first bytes and learns
// its length from Content-Range; a Read outside the bytes held fetches one
// window around its position. A WAVE whose INFO follows its data so costs
// two requests, whatever its size. One HttpIo serves one thread's documents
// one after another over one libcurl handle, whose connection stays open
// between them.
#ifndef RIFFMETA_HOST_HTTP_IO_H
#define RIFFMETA_HOST_HTTP_IO_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io_cost.h" // HttpStats
#include "result.h"
#include <riffmeta/host_io.h>

namespace riffmeta::host {

// Every bound of the client. The defaults are the tool's.
struct HttpSettings {
    // The head: the bytes asked for from offset 0. A file no longer than
    // this is read with this one request. 32 KiB holds the header lists of
    // nearly every real file (bench/remote: 1.08 requests per file for the
    // writers' files, against 1.11 with 16 KiB and 1.00 with 64 KiB, which
    // doubles the bytes of a large file).
    uint32_t headBytes = 32 * 1024;
    // A Read outside the bytes held fetches a window from the 4 KiB boundary
    // at or below its position (so the Read lies wholly inside), never past
    // the end. The first window is `windowBytes`: an INFO list after the
    // data costs about 4 KiB. A Read just past the last window (the module
    // reading on through a large list or text) fetches twice that window,
    // up to `maxWindowBytes`: metadata of M bytes costs about
    // 2 + log2(M / 32 KiB) requests and at most twice its bytes.
    uint32_t windowBytes = 32 * 1024;
    uint32_t maxWindowBytes = 8 * 1024 * 1024;
    // Windows a document keeps beside its head; the least recently used
    // one is replaced.
    uint32_t cachedWindows = 4;
    // The bound on what one document fetches: a window is fetched only while
    // the bytes fetched stay within `fetchFactor` times the bytes the module
    // was given, plus `fetchAllowanceBytes`; a Read that would need more
    // fails. (Windows after a jump bring at most 32 KiB for the module's
    // 1 or 2 KiB Read; a window that grows brings at most twice what is read.)
    uint32_t fetchFactor = 64;
    uint32_t fetchAllowanceBytes = 4 * 1024 * 1024;
    // A server that answers a Range request with the whole body: each window
    // is its body read again from the start, the bytes before the window
    // stepped over, until this many body bytes were taken for the document
    // (the tool's --forward-budget). Then the Read fails and the document is
    // incomplete (incomplete()): what was read stands.
    uint64_t forwardBudgetBytes = uint64_t{64} << 20;
    // The largest budget a caller may set, in MiB (1 TiB).
    static constexpr uint32_t kMaxForwardBudgetMib = 1u << 20;
    // Redirects followed by one request, each to http or https only, never
    // from https to http, and never to a link-local address (169.254.0.0/16,
    // fe80::/10: where clouds serve their instances' credentials). The
    // client follows them itself, so that a redirect's body is bounded as
    // an error's is (errorBodyBytes) and each hop is checked.
    uint32_t maxRedirects = 5;
    // Redirects only to the host the URL names (the port may differ).
    bool sameHost = false;
    // Further attempts after a 5xx status, 408, 429, a connection that failed
    // or was reset, or a body cut short; then the request has failed.
    uint32_t retries = 2;
    // The wait before the first retry, doubled before each further one.
    uint32_t retryDelayMs = 100;
    // The longest wait for a connection (and its TLS handshake).
    uint32_t connectTimeoutMs = 10000;
    // A request that receives fewer than `stallBytesPerSecond` for this many
    // seconds is ended as stalled.
    uint32_t stallSeconds = 10;
    uint32_t stallBytesPerSecond = 1024;
    // The longest one request may take.
    uint32_t requestTimeoutMs = 60000;
    // The longest one document may take: all its requests, redirects,
    // retries and the waits between them. A slow body that never stalls
    // long enough to be ended as stalled ends here.
    uint32_t maxFileMs = 60000;
    // Bytes of an error response's (or a redirect's) body read and dropped
    // before the connection is given up instead.
    uint32_t errorBodyBytes = 16 * 1024;
    // Header bytes one response may bring (libcurl's own bounds are larger).
    uint32_t headerBytes = 64 * 1024;
    // Certificates to trust instead of the system's (PEM); empty: the system's.
    std::string caFile;
    // Neither the server's certificate nor its name is checked. Never the
    // default; the tool sets it only for --insecure.
    bool insecure = false;
    std::string userAgent = "riffmeta";
};

// Why a request failed, as a stable name (HttpFaultKind) beside the message.
enum class HttpFault : uint8_t {
    None,
    Url,            // "url": a URL libcurl cannot parse
    NotFound,       // "not_found": 404, 410
    Permission,     // "permission": 401, 403, 407
    Io,             // "io": 5xx or a broken connection after the retries, other statuses, odd answers
    Timeout,        // "timeout": no connection in time, a stalled transfer, a request or file too long
    Tls,            // "tls": the certificate or the TLS handshake was refused
    Redirect,       // "redirect": too many redirects, or one refused (protocol, downgrade, host, address)
    NoRangeSupport, // "no_range_support": the server answered with the whole file, and the forward budget ended before the module
    Changed,        // "changed": the file's length, ETag or Last-Modified differs from its first response
    Protocol,       // "protocol": an answer that is not HTTP (HTTP/0.9, garbage), or headers too long
};

ErrorKind HttpFaultKind(HttpFault fault);

struct HttpError {
    HttpFault fault = HttpFault::None;
    std::string reason; // one line

    explicit operator bool() const { return fault != HttpFault::None; }
};

// The schemes the client speaks, as a location begins with them (in any
// case): the http row of the location table reads them from here.
inline constexpr std::string_view kHttpPrefixes[] = {"http://", "https://"};

// True for a text that begins with one of kHttpPrefixes.
bool IsHttpUrl(std::string_view text);

// `url` (of any scheme) with the password of its user information replaced
// by "***" ("https://user:***@host/x.wav"), for every text shown; anything
// else as it is. A user name alone is kept: it is a name, not a secret.
std::string RedactUrl(std::string_view url);

// Requests signed with AWS Signature V4 by libcurl (an object store's): the
// provider ("aws:amz:REGION:s3"), the key pair, and headers every request
// carries (the payload's hash, a session token), which are signed too.
// An empty provider: requests go unsigned.
struct HttpSigning {
    std::string provider;
    std::string keyId;
    std::string secret;
    std::vector<std::string> headers; // "Name: value"
};

class HttpIo {
public:
    // Loads libcurl (the first time in the process) and makes the handle;
    // nothing is connected yet. Fails when libcurl cannot be loaded.
    static Result<std::unique_ptr<HttpIo>> Create(const HttpSettings& settings = {},
                                                  const HttpSigning& signing = {});
    ~HttpIo();
    HttpIo(const HttpIo&) = delete;
    HttpIo& operator=(const HttpIo&) = delete;

    // Begins a document: drops the previous one's bytes and makes the head
    // request. False when it failed, with error() saying why.
    bool Open(std::string_view url);

    // The document's HostIo, valid until the next Open. A Read fails once
    // the document has had a fault; error() names the first.
    HostIo* io();
    // The file's length, and its first bytes (the head as received).
    uint64_t size() const;
    std::span<const uint8_t> head() const;
    const HttpError& error() const;
    // The error is the forward budget's (a server without ranges): the rest
    // of the file was not read, what was read stands.
    bool incomplete() const;
    const HttpStats& stats() const;
    const HttpSettings& settings() const;
    // The head's ETag, or empty.
    const std::string& etag() const;
    // The status of the last answer that was neither 2xx nor a redirect
    // followed, and the first bytes of its body (where an object store
    // names its error); 0 and empty when there was none.
    long errorStatus() const;
    std::string_view errorBody() const;
private:
    struct Impl;
    explicit HttpIo(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl_;
};

} // namespace riffmeta::host

#endif
