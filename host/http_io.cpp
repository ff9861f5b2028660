// HttpIo: the block cache of one document, the range requests that fill it,
// the checks on every answer, and the nine HostIo operations over it.
// Divisions: answers and their faults; the request (one libcurl transfer
// into a block); the document (head, windows, Reads); the HostIo operations.
#include "http_io.h"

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

namespace riffmeta::host {

std::string_view HttpFaultKind(HttpFault fault)
{
    switch (fault) {
    case HttpFault::None: return "";
    case HttpFault::Url: return "url";
    case HttpFault::NotFound: return ErrorKind::kNotFound; // the names a local file's failures share
    case HttpFault::Permission: return ErrorKind::kPermission;
    case HttpFault::Io: return ErrorKind::kIo;
    case HttpFault::Timeout: return "timeout";
    case HttpFault::Tls: return "tls";
    case HttpFault::Redirect: return "redirect";
    case HttpFault::NoRangeSupport: return "no_range_support";
    case HttpFault::Changed: return "changed";
    }
    return ErrorKind::kIo;
}

bool IsUrl(std::string_view text)
{
    auto startsWith = [text](std::string_view scheme) {
        if (text.size() < scheme.size()) return false;
        for (size_t i = 0; i < scheme.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(text[i])) != scheme[i]) return false;
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

namespace {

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
    Ops ops{};
    char curlError[CURL_ERROR_SIZE] = {};

    // The document.
    std::string url;          // as given
    std::string effectiveUrl; // after the head's redirects: where the windows are asked for
    std::string etag;         // of the head's answer, if any
    uint64_t size = 0;
    uint64_t position = 0;
    bool rangeIgnored = false; // the head came as a 200 with more than headBytes
    Block head;
    std::vector<Block> windows;
    uint64_t useClock = 0;
    HttpError error;
    HttpStats stats;

    // The transfer under way: where its body goes.
    struct Sink {
        uint8_t* bytes = nullptr;
        size_t capacity = 0;
        size_t received = 0; // into `bytes`
        size_t dropped = 0;  // of an error response
        bool overflow = false;
        long status = 0;        // of the response whose body is arriving
        uint32_t responses = 0; // status lines seen: one a request answered
    } sink;

    Impl(const CurlApi& api, const HttpSettings& given) : curl(api), settings(given)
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
        bool ok = true;
        auto set = [&](CURLoption option, auto value) {
            ok = ok && curl.easySetopt(handle, option, value) == CURLE_OK;
        };
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_ERRORBUFFER, curlError);
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        set(CURLOPT_FOLLOWLOCATION, settings.maxRedirects > 0 ? 1L : 0L);
        set(CURLOPT_MAXREDIRS, static_cast<long>(settings.maxRedirects));
        set(CURLOPT_HTTPHEADER, headers);
        set(CURLOPT_USERAGENT, settings.userAgent.c_str());
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeoutMs));
        set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings.requestTimeoutMs));
        set(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(settings.stallBytesPerSecond));
        set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.stallSeconds));
        set(CURLOPT_SSL_VERIFYPEER, settings.insecure ? 0L : 1L);
        set(CURLOPT_SSL_VERIFYHOST, settings.insecure ? 0L : 2L);
        if (!settings.caFile.empty()) set(CURLOPT_CAINFO, settings.caFile.c_str());
        set(CURLOPT_WRITEFUNCTION, &Impl::Receive);
        set(CURLOPT_WRITEDATA, this);
        set(CURLOPT_HEADERFUNCTION, &Impl::ReceiveHeader);
        set(CURLOPT_HEADERDATA, this);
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
        if (sink.status == 200 || sink.status == 206) {
            size_t room = sink.capacity - sink.received;
            size_t taken = std::min(room, bytes);
            std::memcpy(sink.bytes + sink.received, data, taken);
            sink.received += taken;
            if (taken < bytes) {
                sink.overflow = true;
                return 0; // ends the transfer: nothing beyond the block is read
            }
            return bytes;
        }
        sink.dropped += bytes;
        return sink.dropped > self->settings.errorBodyBytes ? 0 : bytes;
    }

    // Counts the responses (redirects among them) by their status lines;
    // the headers themselves are asked for by name once they are complete.
    static size_t ReceiveHeader(char* data, size_t one, size_t count, void* context)
    {
        size_t bytes = one * count;
        if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0) ++static_cast<Impl*>(context)->sink.responses;
        return bytes;
    }

    std::optional<std::string> Header(const char* name)
    {
        curl_header* found = nullptr;
        if (curl.easyHeader(handle, name, 0, CURLH_HEADER, -1, &found) != CURLHE_OK || found == nullptr)
            return std::nullopt;
        return std::string(found->value);
    }

    static HttpError Fail(HttpFault fault, std::string reason) { return HttpError{fault, std::move(reason)}; }

    std::string CurlReason(CURLcode code) const
    {
        return curlError[0] != '\0' ? std::string(curlError) : std::string(curl.easyStrerror(code));
    }

    // Fetches bytes [first, last] of the document into `block`, with the
    // retries the settings allow. The head request (isHead) learns the
    // length; every later answer must agree with it.
    HttpError Fetch(uint64_t first, uint64_t last, Block& block, bool isHead)
    {
        const std::string& target = isHead ? url : effectiveUrl;
        std::string range = std::to_string(first) + "-" + std::to_string(last);
        HttpError lastTransient;
        uint32_t attempts = settings.retries + 1;
        for (uint32_t attempt = 0; attempt < attempts; ++attempt) {
            if (stats.requests >= settings.maxRequestsPerFile)
                return Fail(HttpFault::Io,
                            "more than " + std::to_string(settings.maxRequestsPerFile) + " requests for one file");
            if (attempt > 0) {
                uint64_t delay = uint64_t{settings.retryDelayMs} << std::min<uint32_t>(attempt - 1, 16);
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            }
            block.start = first;
            block.length = 0;
            sink = Sink{block.bytes.data(), std::min<size_t>(block.bytes.size(), last - first + 1), 0, 0, false, 0, 0};
            curlError[0] = '\0';
            curl.easySetopt(handle, CURLOPT_URL, target.c_str());
            curl.easySetopt(handle, CURLOPT_RANGE, range.c_str());
            CURLcode code = curl.easyPerform(handle);
            // One for an attempt that got no answer (no connection).
            stats.requests += std::max<uint32_t>(sink.responses, 1);
            long status = 0;
            curl.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);

            bool stoppedByUs = code == CURLE_WRITE_ERROR;
            if (code != CURLE_OK && !stoppedByUs) {
                if (IsTransient(code)) {
                    lastTransient = Fail(HttpFault::Io, CurlReason(code));
                    continue;
                }
                return Classify(code);
            }
            if (status == 206 || status == 200) {
                if (std::optional<std::string> encoding = Header("Content-Encoding");
                    encoding && *encoding != "identity")
                    return Fail(HttpFault::Io, "the server sent the body encoded (" + *encoding + ")");
            }
            if (status == 206) {
                bool cutShort = false;
                HttpError checked = TakePartial(first, last, block, isHead, cutShort);
                if (!cutShort) return checked;
                lastTransient = std::move(checked);
                continue;
            }
            if (status == 200) return TakeWhole(block, isHead, stoppedByUs);
            if (status == 416) return RangeNotSatisfiable(block, isHead);
            if (status == 404 || status == 410)
                return Fail(HttpFault::NotFound, "HTTP status " + std::to_string(status) + " (not found)");
            if (status == 401 || status == 403 || status == 407)
                return Fail(HttpFault::Permission, "HTTP status " + std::to_string(status) + " (permission denied)");
            if (status >= 300 && status < 400)
                return Fail(HttpFault::Redirect,
                            "HTTP status " + std::to_string(status) + " without a usable Location");
            if (IsTransientStatus(status)) {
                lastTransient = Fail(HttpFault::Io, "HTTP status " + std::to_string(status));
                continue;
            }
            return Fail(HttpFault::Io, "HTTP status " + std::to_string(status));
        }
        lastTransient.reason += " (after " + std::to_string(attempts) + (attempts == 1 ? " attempt)" : " attempts)");
        return lastTransient;
    }

    HttpError Classify(CURLcode code)
    {
        std::string reason = CurlReason(code);
        if (code == CURLE_OPERATION_TIMEDOUT) return Fail(HttpFault::Timeout, reason);
        if (IsTlsFailure(code)) return Fail(HttpFault::Tls, reason);
        if (code == CURLE_TOO_MANY_REDIRECTS || code == CURLE_UNSUPPORTED_PROTOCOL)
            return Fail(HttpFault::Redirect, reason);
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
        std::optional<std::string> tag = Header("ETag");
        if (isHead) {
            size = *range->total;
            etag = tag.value_or("");
        } else {
            if (*range->total != size)
                return Fail(HttpFault::Changed, "the file's length changed while it was read (" + std::to_string(size) +
                                                    " bytes, now " + std::to_string(*range->total) + ")");
            if (!etag.empty() && tag && *tag != etag)
                return Fail(HttpFault::Changed,
                            "the file changed while it was read (ETag " + etag + ", now " + *tag + ")");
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
        if (!isHead)
            return Fail(HttpFault::NoRangeSupport, "the server ignored a Range request after honouring the first");
        block.length = sink.received;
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
        etag = Header("ETag").value_or("");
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
        etag.clear();
        head.start = 0;
        head.length = 0;
        for (Block& window : windows) window.length = 0;
        error = {};
        stats = {};
    }

    bool OpenDocument(std::string_view given)
    {
        Reset();
        url.assign(given);
        if (!IsUrl(url)) {
            error = Fail(HttpFault::Url, "not an http or https URL");
            return false;
        }
        if (url.find_first_of(std::string_view("\0\r\n ", 4)) != std::string::npos) {
            error = Fail(HttpFault::Url, "a URL with a space or a control character");
            return false;
        }
        error = Fetch(0, head.bytes.size() - 1, head, true);
        if (error) return false;
        char* effective = nullptr;
        curl.easyGetinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
        effectiveUrl = effective != nullptr ? effective : url;
        return true;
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
        if (rangeIgnored) {
            error = Fail(HttpFault::NoRangeSupport,
                         "the server ignores Range requests and the file is larger than its first " +
                             std::to_string(head.length) + " bytes");
            return nullptr;
        }
        Block& victim = *std::min_element(windows.begin(), windows.end(),
                                          [](const Block& a, const Block& b) { return a.lastUse < b.lastUse; });
        uint64_t first = at / kWindowAlignBytes * kWindowAlignBytes;
        if (at - first >= victim.bytes.size()) first = at; // a window smaller than the alignment
        uint64_t end = std::min<uint64_t>(first + victim.bytes.size(), size);
        error = Fetch(first, end - 1, victim, false);
        if (error) {
            victim.length = 0;
            return nullptr;
        }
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
        *bytesRead = static_cast<uint32_t>(served);
        return kOk;
    }

    static std::optional<int64_t> End(const Impl& self) { return static_cast<int64_t>(self.size); }
};

Result<std::unique_ptr<HttpIo>> HttpIo::Create(const HttpSettings& settings)
{
    Result<const CurlApi*> curl = LoadCurl();
    if (!curl) return Error{curl.reason()};
    auto impl = std::make_unique<Impl>(*curl.value(), settings);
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
const HttpStats& HttpIo::stats() const { return impl_->stats; }
const HttpSettings& HttpIo::settings() const { return impl_->settings; }

} // namespace riffmeta::host
