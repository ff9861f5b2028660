// HttpIo: the block cache of one document, the range requests that fill it,
// the checks on every answer, and the nine HostIo operations over it.
// Divisions: answers and their faults; the request (one libcurl transfer
// into a block); the document (head, windows, Reads); the HostIo operations.
#include "http_io.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <optional>
#include <thread>
#include <type_traits>

#include "curl_api.h"
#include "io_position.h"
#include "locations.h" // BeginsWithAnyCase

namespace riffmeta::host {

ErrorKind HttpFaultKind(HttpFault fault)
{
    switch (fault) {
    case HttpFault::None: return ErrorKind::kNone;
    case HttpFault::Url: return ErrorKind::kUrl;
    case HttpFault::NotFound: return ErrorKind::kNotFound; // the kinds a local file's failures share
    case HttpFault::Permission: return ErrorKind::kPermission;
    case HttpFault::Io: return ErrorKind::kIo;
    case HttpFault::Timeout: return ErrorKind::kTimeout;
    case HttpFault::Tls: return ErrorKind::kTls;
    case HttpFault::Redirect: return ErrorKind::kRedirect;
    case HttpFault::NoRangeSupport: return ErrorKind::kNoRangeSupport;
    case HttpFault::Changed: return ErrorKind::kChanged;
    case HttpFault::Protocol: return ErrorKind::kProtocol;
    }
    return ErrorKind::kIo;
}

bool IsHttpUrl(std::string_view text)
{
    for (std::string_view prefix : kHttpPrefixes) {
        if (BeginsWithAnyCase(text, prefix)) return true;
    }
    return false;
}

namespace {

// The parts of an absolute URL the client checks: scheme, user information
// and host, as views into it.
struct UrlParts {
    std::string_view scheme;   // as written
    std::string_view userinfo; // before the '@', or empty
    std::string_view host;     // a name, an IPv4 address, or an IPv6 one in brackets
    size_t userinfoAt = 0;     // where `userinfo` starts
};

std::optional<UrlParts> SplitUrl(std::string_view url)
{
    size_t colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    UrlParts parts;
    parts.scheme = url.substr(0, colon);
    size_t start = colon + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string_view authority = url.substr(start, end == std::string_view::npos ? url.npos : end - start);
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        parts.userinfo = authority.substr(0, at);
        parts.userinfoAt = start;
        authority.remove_prefix(at + 1);
    }
    size_t portColon = authority.rfind(':');
    if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos)
        authority = authority.substr(0, portColon);
    parts.host = authority;
    return parts;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string RedactUrl(std::string_view url)
{
    // Any scheme's: a URL the tool refuses is shown too.
    std::optional<UrlParts> parts = !SchemeOf(url).empty() ? SplitUrl(url) : std::nullopt;
    size_t colon = parts ? parts->userinfo.find(':') : std::string_view::npos;
    if (colon == std::string_view::npos) return std::string(url);
    size_t passwordAt = parts->userinfoAt + colon + 1;
    size_t passwordEnd = parts->userinfoAt + parts->userinfo.size();
    return std::string(url.substr(0, passwordAt)) + "***" + std::string(url.substr(passwordEnd));
}

namespace {

// Link-local addresses, IPv4 (169.254.0.0/16, also mapped into IPv6) and
// IPv6 (fe80::/10): no redirect may lead there.
bool IsLinkLocal(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        return (ip >> 16) == 0xA9FE;
    }
    if (address->sa_family == AF_INET6) {
        const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        if (ip.s6_addr[0] == 0xFE && (ip.s6_addr[1] & 0xC0) == 0x80) return true;
        static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        return std::memcmp(ip.s6_addr, kMapped, sizeof kMapped) == 0 && ip.s6_addr[12] == 169 &&
               ip.s6_addr[13] == 254;
    }
    return false;
}

std::string AddressText(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = "?";
    if (address->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return text;
}

// Why a redirect from `from` to `to` is not followed, or nothing.
std::optional<std::string> RefusedRedirect(std::string_view given, std::string_view from, std::string_view to,
                                           bool sameHost)
{
    std::optional<UrlParts> source = SplitUrl(from), target = SplitUrl(to), origin = SplitUrl(given);
    std::string shown = RedactUrl(to);
    if (!target || !IsHttpUrl(to)) return "a redirect to another protocol (" + shown + ") refused";
    if (source && EqualNoCase(source->scheme, "https") && EqualNoCase(target->scheme, "http"))
        return "a redirect from https to http (" + shown + ") refused";
    if (sameHost && origin && !EqualNoCase(origin->host, target->host))
        return "a redirect to another host (" + shown + ") refused";
    return std::nullopt;
}

// Header values shown in a reason: printable ASCII, and not too long.
std::string Shown(std::string_view value)
{
    std::string out;
    for (char c : value.substr(0, 64)) out += c >= 0x20 && c < 0x7F ? c : '?';
    return out;
}

constexpr int32_t kOk = 0;
constexpr int32_t kFailed = -1;
// Windows start at a multiple of this, so that the Read that missed lies
// wholly inside its window and neighbouring misses share blocks.
constexpr uint64_t kWindowAlignBytes = 4096;

// Bytes [start, start + length) of the file.
struct Block {
    uint64_t start = 0;
    size_t length = 0;
    std::vector<uint8_t> bytes; // capacity: what the request may bring
    uint64_t lastUse = 0;       // for replacing the least recently used

    bool Holds(uint64_t position) const { return position >= start && position - start < length; }
};

// A parsed "Content-Range: bytes FIRST-LAST/TOTAL" or "bytes */TOTAL".
struct ContentRange {
    std::optional<uint64_t> first, last; // absent for "*"
    std::optional<uint64_t> total;       // absent for "*"
};

bool ParseUnsigned(std::string_view text, uint64_t& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

std::optional<ContentRange> ParseContentRange(std::string_view text)
{
    constexpr std::string_view kUnit = "bytes ";
    if (text.size() < kUnit.size()) return std::nullopt;
    for (size_t i = 0; i < kUnit.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != kUnit[i]) return std::nullopt;
    }
    text.remove_prefix(kUnit.size());
    size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view range = text.substr(0, slash);
    std::string_view total = text.substr(slash + 1);
    ContentRange parsed;
    if (total != "*") {
        uint64_t value = 0;
        // Positions are signed 64-bit in the HostIo: a longer length is no file's.
        if (!ParseUnsigned(total, value) || value > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        parsed.total = value;
    }
    if (range != "*") {
        size_t dash = range.find('-');
        uint64_t first = 0, last = 0;
        if (dash == std::string_view::npos || !ParseUnsigned(range.substr(0, dash), first) ||
            !ParseUnsigned(range.substr(dash + 1), last) || last < first)
            return std::nullopt;
        if (parsed.total && last >= *parsed.total) return std::nullopt;
        parsed.first = first;
        parsed.last = last;
    }
    return parsed;
}

bool IsTlsFailure(CURLcode code)
{
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED: return true;
    default: return false;
    }
}

// Failures of the connection that another attempt may not meet.
bool IsTransient(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3: return true;
    default: return false;
    }
}

bool IsTransientStatus(long status) { return status >= 500 || status == 408 || status == 429; }

} // namespace

struct HttpIo::Impl {
    // The HostIo the module holds, and the way back to this object.
    struct Ops {
        HostIo ops;
        Impl* self;
    };
    static_assert(std::is_standard_layout_v<Ops> && offsetof(Ops, ops) == 0);

    const CurlApi& curl;
    CURL* handle = nullptr;
    curl_slist* headers = nullptr;
    HttpSettings settings;
    HttpSigning signing;
    Ops ops{};
    char curlError[CURL_ERROR_SIZE] = {};

    // The document.
    std::string url;          // as given
    std::string effectiveUrl; // after the head's redirects: where the windows are asked for
    std::string etag;         // of the head's answer, if any
    std::string lastModified; // likewise
    std::chrono::steady_clock::time_point deadline; // of the document (maxFileMs)
    uint64_t size = 0;
    uint64_t position = 0;
    bool rangeIgnored = false; // the head came as a 200 with more than headBytes
    bool incomplete = false;   // the forward budget ended the read: what was read stands
    Block head;
    std::vector<Block> windows;
    uint64_t useClock = 0;
    // The last block fetched (the head, then each window): a miss just past
    // it doubles the window.
    uint64_t lastStart = 0, lastLength = 0;
    bool lastWasHead = true;
    uint64_t delivered = 0; // bytes the module's Reads were given
    HttpError error;
    HttpStats stats;
    // The last error answer (an object store's error document).
    static constexpr size_t kErrorBodyKept = 4096;
    long errorStatus = 0;
    std::string errorBody;

    // The transfer under way: where its body goes.
    struct Sink {
        uint8_t* bytes = nullptr;
        size_t capacity = 0;
        size_t received = 0; // into `bytes`
        size_t dropped = 0;  // of an error response
        uint64_t skip = 0;    // of a whole body (a server without ranges): bytes before the block
        uint64_t skipped = 0;
        bool overflow = false;
        long status = 0;          // of the response whose body is arriving
        size_t headerBytes = 0;   // of the response
        bool headersTooLong = false;
    } sink;
    // The request goes where a redirect led: its address is checked.
    bool checkAddress = false;
    std::string refusedAddress; // a link-local one the connection was refused to

    Impl(const CurlApi& api, const HttpSettings& given, HttpSigning sign)
        : curl(api), settings(given), signing(std::move(sign))
    {
        using Position = PositionRoutines<Self, End>;
        ops.ops = {Close,           Read,
                   RefuseWrite,     Position::Seek,
                   Position::Tell,  AnswerOnly64BitQuery,
                   RefuseOpen,      Position::Seek64,
                   Position::Tell64};
        ops.self = this;
        head.bytes.resize(std::max<uint32_t>(settings.headBytes, 1));
        windows.resize(std::max<uint32_t>(settings.cachedWindows, 1));
        for (Block& window : windows) window.bytes.resize(std::max<uint32_t>(settings.windowBytes, 1));
    }

    ~Impl()
    {
        if (handle != nullptr) curl.easyCleanup(handle);
        if (headers != nullptr) curl.slistFreeAll(headers);
    }

    // The options every request shares, set once: the connection and its
    // cache then outlive each request.
    bool Configure()
    {
        handle = curl.easyInit();
        if (handle == nullptr) return false;
        headers = curl.slistAppend(nullptr, "Accept-Encoding: identity");
        if (headers == nullptr) return false;
        for (const std::string& header : signing.headers) {
            curl_slist* longer = curl.slistAppend(headers, header.c_str());
            if (longer == nullptr) return false;
            headers = longer;
        }
        bool ok = true;
        auto set = [&](CURLoption option, auto value) {
            ok = ok && curl.easySetopt(handle, option, value) == CURLE_OK;
        };
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_ERRORBUFFER, curlError);
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // Redirects are followed by Fetch, hop by hop: libcurl would drain
        // a redirect's body whole, unbounded, to keep the connection.
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_OPENSOCKETFUNCTION, &Impl::OpenSocket);
        set(CURLOPT_OPENSOCKETDATA, this);
        set(CURLOPT_HTTPHEADER, headers);
        set(CURLOPT_USERAGENT, settings.userAgent.c_str());
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeoutMs));
        set(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(settings.stallBytesPerSecond));
        set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.stallSeconds));
        set(CURLOPT_SSL_VERIFYPEER, settings.insecure ? 0L : 1L);
        set(CURLOPT_SSL_VERIFYHOST, settings.insecure ? 0L : 2L);
        if (!settings.caFile.empty()) set(CURLOPT_CAINFO, settings.caFile.c_str());
        set(CURLOPT_WRITEFUNCTION, &Impl::Receive);
        set(CURLOPT_WRITEDATA, this);
        set(CURLOPT_HEADERFUNCTION, &Impl::ReceiveHeader);
        set(CURLOPT_HEADERDATA, this);
        if (!signing.provider.empty()) {
            // libcurl signs each request, a redirected one for where it goes.
            set(CURLOPT_AWS_SIGV4, signing.provider.c_str());
            set(CURLOPT_USERNAME, signing.keyId.c_str());
            set(CURLOPT_PASSWORD, signing.secret.c_str());
        }
        return ok;
    }

    // Takes a body piece: into the block for a 200 or 206, up to its
    // capacity (more ends the transfer); an error page's up to its bound.
    static size_t Receive(char* data, size_t one, size_t count, void* context)
    {
        Impl* self = static_cast<Impl*>(context);
        Sink& sink = self->sink;
        size_t bytes = one * count;
        // Asked each time: a redirect's body, if any, comes before the answer's.
        self->curl.easyGetinfo(self->handle, CURLINFO_RESPONSE_CODE, &sink.status);
        self->stats.bodyBytes += bytes;
        if (sink.status == 200 && sink.skipped < sink.skip) {
            // A server without ranges, read forward: the bytes before the
            // window are stepped over, as on a pipe.
            size_t over = static_cast<size_t>(std::min<uint64_t>(sink.skip - sink.skipped, bytes));
            sink.skipped += over;
            data += over;
            bytes -= over;
            if (bytes == 0) return one * count;
        }
        if (sink.status == 200 || sink.status == 206) {
            size_t room = sink.capacity - sink.received;
            size_t taken = std::min(room, bytes);
            std::memcpy(sink.bytes + sink.received, data, taken);
            sink.received += taken;
            if (taken < bytes) {
                sink.overflow = true;
                return 0; // ends the transfer: nothing beyond the block is read
            }
            return one * count;
        }
        sink.dropped += bytes;
        self->errorStatus = sink.status;
        if (self->errorBody.size() < kErrorBodyKept)
            self->errorBody.append(data, std::min(bytes, kErrorBodyKept - self->errorBody.size()));
        return sink.dropped > self->settings.errorBodyBytes ? 0 : bytes;
    }

    // Bounds the headers of a response; they are asked for by name once
    // they are complete.
    static size_t ReceiveHeader(char*, size_t one, size_t count, void* context)
    {
        Impl* self = static_cast<Impl*>(context);
        Sink& sink = self->sink;
        size_t bytes = one * count;
        sink.headerBytes += bytes;
        if (sink.headerBytes > self->settings.headerBytes) {
            sink.headersTooLong = true;
            return 0; // ends the transfer
        }
        return bytes;
    }

    // The connection's socket, refused to a link-local address where a
    // redirect led: before any byte is sent there.
    static curl_socket_t OpenSocket(void* context, curlsocktype, curl_sockaddr* address)
    {
        Impl* self = static_cast<Impl*>(context);
        if (self->checkAddress && IsLinkLocal(&address->addr)) {
            self->refusedAddress = AddressText(&address->addr);
            return CURL_SOCKET_BAD;
        }
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    std::optional<std::string> Header(const char* name)
    {
        curl_header* found = nullptr;
        if (curl.easyHeader(handle, name, 0, CURLH_HEADER, -1, &found) != CURLHE_OK || found == nullptr)
            return std::nullopt;
        return std::string(found->value);
    }

    // Where a redirect's Location leads from `base`, as an absolute URL;
    // empty when there is none or it cannot be parsed. (libcurl tells it
    // only after a whole body, which a redirect's need not be.)
    std::string Resolve(const std::string& base, const std::optional<std::string>& location)
    {
        if (!location || location->empty()) return {};
        CURLU* parsed = curl.urlNew();
        if (parsed == nullptr) return {};
        std::string resolved;
        char* text = nullptr;
        if (curl.urlSet(parsed, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
            curl.urlSet(parsed, CURLUPART_URL, location->c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
            curl.urlGet(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr)
            resolved = text;
        if (text != nullptr) curl.free(text);
        curl.urlCleanup(parsed);
        return resolved;
    }

    static HttpError Fail(HttpFault fault, std::string reason) { return HttpError{fault, std::move(reason)}; }

    std::string CurlReason(CURLcode code) const
    {
        return curlError[0] != '\0' ? std::string(curlError) : std::string(curl.easyStrerror(code));
    }

    int64_t RemainingMs() const
    {
        auto left = deadline - std::chrono::steady_clock::now();
        return std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
    }

    // The document's time is up (or, `beforeRetry`, too short for the wait
    // before another attempt).
    HttpError OutOfTime(const HttpError& last, bool beforeRetry = false) const
    {
        std::string bound = "its bound of " + std::to_string(settings.maxFileMs / 1000) + "." +
                            std::to_string(settings.maxFileMs % 1000 / 100) + " s";
        std::string reason = (beforeRetry ? "no time left for another attempt within " : "the file took longer than ") +
                             bound + " (" + std::to_string(stats.requests) +
                             (stats.requests == 1 ? " request)" : " requests)");
        if (last) reason += "; before: " + last.reason;
        return Fail(HttpFault::Timeout, std::move(reason));
    }

    // Fetches bytes [first, last] of the document into `block`, with the
    // retries the settings allow, within the document's time. The head
    // request (isHead) learns the length; every later answer must agree.
    HttpError Fetch(uint64_t first, uint64_t last, Block& block, bool isHead)
    {
        HttpError lastTransient;
        uint32_t attempts = settings.retries + 1;
        for (uint32_t attempt = 0; attempt < attempts; ++attempt) {
            if (attempt > 0) {
                int64_t delay = int64_t{settings.retryDelayMs} << std::min<uint32_t>(attempt - 1, 16);
                if (delay >= RemainingMs()) return OutOfTime(lastTransient, true);
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            }
            bool transient = false;
            HttpError error = Attempt(first, last, block, isHead, lastTransient, transient);
            if (!transient) return error;
            lastTransient = std::move(error);
        }
        lastTransient.reason += " (after " + std::to_string(attempts) + (attempts == 1 ? " attempt)" : " attempts)");
        return lastTransient;
    }

    // One attempt: the request and the redirects it meets, each a request
    // of its own. `transient`: another attempt may fare better.
    HttpError Attempt(uint64_t first, uint64_t last, Block& block, bool isHead, const HttpError& before,
                      bool& transient)
    {
        std::string at = isHead ? url : effectiveUrl;
        std::string range = std::to_string(first) + "-" + std::to_string(last);
        for (uint32_t hop = 0;; ++hop) {
            int64_t remaining = RemainingMs();
            if (remaining <= 0) return OutOfTime(before);
            bool fileBound = remaining < settings.requestTimeoutMs;
            block.start = first;
            block.length = 0;
            errorStatus = 0;
            errorBody.clear();
            sink = Sink{block.bytes.data(), std::min<size_t>(block.bytes.size(), last - first + 1)};
            if (rangeIgnored && !isHead) sink.skip = first;
            curlError[0] = '\0';
            checkAddress = at != url;
            refusedAddress.clear();
            curl.easySetopt(handle, CURLOPT_URL, at.c_str());
            curl.easySetopt(handle, CURLOPT_RANGE, range.c_str());
            curl.easySetopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(fileBound ? remaining : settings.requestTimeoutMs));
            CURLcode code = curl.easyPerform(handle);
            if (!refusedAddress.empty()) // nothing was sent
                return Fail(HttpFault::Redirect, "a redirect to " + RedactUrl(at) + " refused: it leads to " +
                                                     refusedAddress + ", a link-local address");
            ++stats.requests; // also one that got no answer (no connection)
            long status = 0;
            curl.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);

            if (sink.headersTooLong)
                return Fail(HttpFault::Protocol,
                            "the server's headers are longer than " + std::to_string(settings.headerBytes) + " bytes");
            bool stoppedByUs = code == CURLE_WRITE_ERROR;
            if (code != CURLE_OK && !stoppedByUs) {
                // Ended by the file's bound rather than a stall.
                if (code == CURLE_OPERATION_TIMEDOUT && fileBound && RemainingMs() < 100) return OutOfTime(before);
                transient = IsTransient(code);
                return transient ? Fail(HttpFault::Io, CurlReason(code)) : Classify(code);
            }
            if (status >= 300 && status < 400) {
                std::string next = Resolve(at, Header("Location"));
                if (next.empty())
                    return Fail(HttpFault::Redirect,
                                "HTTP status " + std::to_string(status) + " without a usable Location");
                if (hop >= settings.maxRedirects)
                    return Fail(HttpFault::Redirect, "more than " + std::to_string(settings.maxRedirects) +
                                                         " redirects (the last to " + RedactUrl(next) + ")");
                if (std::optional<std::string> refused = RefusedRedirect(url, at, next, settings.sameHost))
                    return Fail(HttpFault::Redirect, std::move(*refused));
                at = next;
                continue;
            }
            HttpError answered = TakeAnswer(status, stoppedByUs, first, last, block, isHead, transient);
            if (!answered && isHead) effectiveUrl = at;
            if (answered && !transient && at != url) answered.reason += " (redirected to " + RedactUrl(at) + ")";
            return answered;
        }
    }

    // The final answer to a request (no redirect).
    HttpError TakeAnswer(long status, bool stoppedByUs, uint64_t first, uint64_t last, Block& block, bool isHead,
                         bool& transient)
    {
        if (status == 206 || status == 200) {
            if (std::optional<std::string> encoding = Header("Content-Encoding"); encoding && *encoding != "identity")
                return Fail(HttpFault::Io, "the server sent the body encoded (" + Shown(*encoding) + ")");
        }
        if (status == 206) return TakePartial(first, last, block, isHead, transient);
        if (status == 200) return TakeWhole(block, isHead, stoppedByUs);
        if (status == 416) return RangeNotSatisfiable(block, isHead);
        if (status == 404 || status == 410)
            return Fail(HttpFault::NotFound, "HTTP status " + std::to_string(status) + " (not found)");
        if (status == 401 || status == 403 || status == 407)
            return Fail(HttpFault::Permission, "HTTP status " + std::to_string(status) + " (permission denied)");
        std::string reason = "HTTP status " + std::to_string(status);
        if (IsTransientStatus(status)) {
            transient = true;
            // Not waited for (it may say an hour), but told.
            if (std::optional<std::string> after = Header("Retry-After"))
                reason += ", Retry-After: " + Shown(*after) + " (not waited for)";
        }
        return Fail(HttpFault::Io, std::move(reason));
    }

    HttpError Classify(CURLcode code)
    {
        std::string reason = CurlReason(code);
        if (code == CURLE_OPERATION_TIMEDOUT) return Fail(HttpFault::Timeout, reason);
        if (IsTlsFailure(code)) return Fail(HttpFault::Tls, reason);
        // HTTP/0.9 (a body with no status line: garbage, another protocol)
        // and answers libcurl cannot parse.
        if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_WEIRD_SERVER_REPLY ||
            code == CURLE_BAD_CONTENT_ENCODING)
            return Fail(HttpFault::Protocol, "not a valid HTTP answer (" + reason + ")");
        // libcurl's words for a header line over its bound (100 KiB); its
        // newer versions say CURLE_TOO_LARGE (100).
        if (code == CURLE_OUT_OF_MEMORY || static_cast<int>(code) == 100)
            return Fail(HttpFault::Protocol, "the server's answer was refused, most likely a header line too long (" +
                                                 reason + ")");
        if (code == CURLE_URL_MALFORMAT) return Fail(HttpFault::Url, reason);
        return Fail(HttpFault::Io, reason);
    }

    // A 206: its Content-Range must be the start asked for, end within the
    // range asked for, name the length the head found, and match the body.
    HttpError TakePartial(uint64_t first, uint64_t last, Block& block, bool isHead, bool& cutShort)
    {
        std::optional<std::string> text = Header("Content-Range");
        std::optional<ContentRange> range = text ? ParseContentRange(*text) : std::nullopt;
        if (!range || !range->first || !range->total)
            return Fail(HttpFault::Io, "a partial answer without a valid Content-Range" + (text ? ": " + *text : ""));
        if (*range->first != first || *range->last > last)
            return Fail(HttpFault::Io, "the server answered another range (" + *text + ") than asked for (" +
                                           std::to_string(first) + "-" + std::to_string(last) + ")");
        if (isHead) {
            size = *range->total;
            TakeValidators();
        } else {
            if (*range->total != size)
                return Fail(HttpFault::Changed, "the file's length changed while it was read (" + std::to_string(size) +
                                                    " bytes, now " + std::to_string(*range->total) + ")");
            if (HttpError changed = CheckValidators()) return changed;
        }
        uint64_t promised = *range->last - *range->first + 1;
        if (sink.overflow || sink.received > promised)
            return Fail(HttpFault::Io, "the server sent more than the range it named");
        cutShort = sink.received < promised;
        if (cutShort)
            return Fail(HttpFault::Io, "body cut short: " + std::to_string(sink.received) + " of " +
                                           std::to_string(promised) + " bytes");
        block.length = sink.received;
        return {};
    }

    // A 200: the server ignored the Range. What arrived up to the block's
    // capacity is kept; a file that lies wholly in it is read from it, a
    // larger one fails at its first Read past it.
    HttpError TakeWhole(Block& block, bool isHead, bool stoppedByUs)
    {
        if (!isHead && !rangeIgnored)
            return Fail(HttpFault::NoRangeSupport, "the server ignored a Range request after honouring the first");
        block.length = sink.received;
        if (!isHead) { // read forward again: the same file, and its bytes up to the block's end
            curl_off_t length = -1;
            curl.easyGetinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length >= 0 && static_cast<uint64_t>(length) != size)
                return Fail(HttpFault::Changed, "the file's length changed while it was read (" +
                                                    std::to_string(size) + " bytes, now " + std::to_string(length) +
                                                    ")");
            if (HttpError changed = CheckValidators()) return changed;
            if (!stoppedByUs && block.start + block.length < std::min<uint64_t>(size, block.start + block.bytes.size()))
                return Fail(HttpFault::Io, "body cut short: " + std::to_string(sink.skipped + sink.received) +
                                               " of " + std::to_string(size) + " bytes");
            return {};
        }
        if (!stoppedByUs) { // the whole body came
            size = sink.received;
            return {};
        }
        curl_off_t length = -1;
        curl.easyGetinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length < 0 || static_cast<uint64_t>(length) <= sink.received)
            return Fail(HttpFault::NoRangeSupport, "the server ignores Range requests and names no length");
        size = static_cast<uint64_t>(length);
        rangeIgnored = true;
        TakeValidators();
        return {};
    }

    // The head's ETag and Last-Modified, which every later answer must
    // repeat where it names them: else its bytes may be another version's.
    void TakeValidators()
    {
        etag = Header("ETag").value_or("");
        lastModified = Header("Last-Modified").value_or("");
    }

    HttpError CheckValidators()
    {
        std::pair<const char*, const std::string*> validators[] = {{"ETag", &etag}, {"Last-Modified", &lastModified}};
        for (auto [name, first] : validators) {
            std::optional<std::string> now = Header(name);
            if (!first->empty() && now && *now != *first)
                return Fail(HttpFault::Changed, std::string("the file changed while it was read (") + name + " " +
                                                    Shown(*first) + ", now " + Shown(*now) + ")");
        }
        return {};
    }

    // A 416. To the head it says the file is empty ("bytes */0"); to a
    // later window, within the length the head gave, that the file shrank.
    HttpError RangeNotSatisfiable(Block& block, bool isHead)
    {
        std::optional<std::string> text = Header("Content-Range");
        std::optional<ContentRange> range = text ? ParseContentRange(*text) : std::nullopt;
        if (isHead && range && range->total && *range->total == 0 && !range->first) {
            size = 0;
            block.length = 0;
            return {};
        }
        if (!isHead)
            return Fail(HttpFault::Changed, "the file is shorter than its first answer said (HTTP status 416)");
        return Fail(HttpFault::Io, "HTTP status 416 for the file's first bytes");
    }

    void Reset()
    {
        size = 0;
        position = 0;
        rangeIgnored = false;
        incomplete = false;
        etag.clear();
        lastModified.clear();
        head.start = 0;
        head.length = 0;
        for (Block& window : windows) {
            window.length = 0;
            // What a grown window held goes back to the heap between documents.
            if (window.bytes.size() > std::max<uint32_t>(settings.windowBytes, 1)) {
                window.bytes.resize(std::max<uint32_t>(settings.windowBytes, 1));
                window.bytes.shrink_to_fit();
            }
        }
        lastStart = 0;
        lastLength = 0;
        lastWasHead = true;
        delivered = 0;
        error = {};
        stats = {};
    }

    bool OpenDocument(std::string_view given)
    {
        Reset();
        url.assign(given);
        if (!IsHttpUrl(url)) {
            error = Fail(HttpFault::Url, "not an http or https URL");
            return false;
        }
        if (url.find_first_of(std::string_view("\0\r\n ", 4)) != std::string::npos) {
            error = Fail(HttpFault::Url, "a URL with a space or a control character");
            return false;
        }
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.maxFileMs);
        effectiveUrl = url;
        error = Fetch(0, head.bytes.size() - 1, head, true);
        return !error;
    }

    // The block that holds `position`, fetching a window when none does.
    const Block* Find(uint64_t at)
    {
        if (head.Holds(at)) return &head;
        for (Block& window : windows) {
            if (window.Holds(at)) {
                window.lastUse = ++useClock;
                return &window;
            }
        }
        Block& victim = *std::min_element(windows.begin(), windows.end(),
                                          [](const Block& a, const Block& b) { return a.lastUse < b.lastUse; });
        uint64_t want = std::max<uint32_t>(settings.windowBytes, 1);
        if (!lastWasHead && at >= lastStart && at - lastStart < 2 * lastLength) // reading on past the last window
            want = std::max<uint64_t>(want, std::min<uint64_t>(2 * lastLength, settings.maxWindowBytes));
        uint64_t first = at / kWindowAlignBytes * kWindowAlignBytes;
        if (at - first >= want) first = at; // a window smaller than the alignment
        uint64_t end = std::min<uint64_t>(first + want, size);
        if (rangeIgnored) {
            // Each window is the body read forward from its start again:
            // bounded by the budget, after which the rest is not read.
            if (stats.bodyBytes + end > settings.forwardBudgetBytes) {
                error = Fail(HttpFault::NoRangeSupport,
                             "the server ignores Range requests; the file was read forward up to its budget of " +
                                 std::to_string(settings.forwardBudgetBytes >> 20) + " MiB, not past byte " +
                                 std::to_string(at));
                incomplete = true;
                return nullptr;
            }
        } else if (uint64_t bound = uint64_t{settings.fetchFactor} * delivered + settings.fetchAllowanceBytes;
                   stats.bodyBytes + (end - first) > bound) {
            error = Fail(HttpFault::Io, "the file's reads would fetch more than " +
                                            std::to_string(settings.fetchFactor) + " times the " +
                                            std::to_string(delivered) + " bytes they were given (" +
                                            std::to_string(stats.bodyBytes) + " bytes fetched)");
            return nullptr;
        }
        if (victim.bytes.size() < end - first) victim.bytes.resize(end - first);
        error = Fetch(first, end - 1, victim, false);
        if (error) {
            victim.length = 0;
            return nullptr;
        }
        lastStart = victim.start;
        lastLength = victim.length;
        lastWasHead = false;
        victim.lastUse = ++useClock;
        if (!victim.Holds(at)) {
            error = Fail(HttpFault::Io, "the server answered a shorter range than asked for");
            return nullptr;
        }
        return &victim;
    }

    // ---- The HostIo operations -------------------------------------------

    static Impl* Self(HostIo* io) { return reinterpret_cast<Ops*>(io)->self; }

    static int32_t Close(HostIo*) { return kOk; } // the document is the host's

    static int32_t Read(HostIo* io, uint8_t* buffer, uint32_t count, uint32_t* bytesRead)
    {
        Impl* self = Self(io);
        *bytesRead = 0;
        ++self->stats.readCalls;
        if (self->error) return kFailed;
        if (self->position >= self->size || count == 0) return kOk; // end of file
        const Block* block = self->Find(self->position);
        if (block == nullptr) return kFailed;
        // What the block holds from the position; a shorter Read is allowed
        // and the module's next refill asks for the rest.
        size_t offset = static_cast<size_t>(self->position - block->start);
        size_t served = std::min<size_t>(count, block->length - offset);
        std::memcpy(buffer, block->bytes.data() + offset, served);
        self->position += served;
        self->delivered += served;
        *bytesRead = static_cast<uint32_t>(served);
        return kOk;
    }

    static std::optional<int64_t> End(const Impl& self) { return static_cast<int64_t>(self.size); }
};

Result<std::unique_ptr<HttpIo>> HttpIo::Create(const HttpSettings& settings, const HttpSigning& signing)
{
    Result<const CurlApi*> curl = LoadCurl();
    if (!curl) return Error{curl.reason()};
    auto impl = std::make_unique<Impl>(*curl.value(), settings, signing);
    if (!impl->Configure()) return Error{"libcurl refused the client's settings"};
    return std::unique_ptr<HttpIo>(new HttpIo(std::move(impl)));
}

HttpIo::HttpIo(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpIo::~HttpIo() = default;

bool HttpIo::Open(std::string_view url) { return impl_->OpenDocument(url); }
HostIo* HttpIo::io() { return &impl_->ops.ops; }
uint64_t HttpIo::size() const { return impl_->size; }
std::span<const uint8_t> HttpIo::head() const { return {impl_->head.bytes.data(), impl_->head.length}; }
const HttpError& HttpIo::error() const { return impl_->error; }
bool HttpIo::incomplete() const { return impl_->incomplete; }
const HttpStats& HttpIo::stats() const { return impl_->stats; }
const HttpSettings& HttpIo::settings() const { return impl_->settings; }
const std::string& HttpIo::etag() const { return impl_->etag; }
long HttpIo::errorStatus() const { return impl_->errorStatus; }
std::string_view HttpIo::errorBody() const { return impl_->errorBody; }

} // namespace riffmeta::host
