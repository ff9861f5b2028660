// S3Lister (one GET per page, retried as the HTTP client retries) and S3Walk.
#include "s3_list.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "curl_api.h"
#include "s3_source.h"
#include "s3_xml.h"

namespace riffmeta::host {
namespace {

// A page of 1000 keys of S3's longest (1024 bytes) is about 1.3 MB.
constexpr size_t kPageBytes = 8u << 20;

// The class holds the handle as a void pointer, so its header needs no libcurl handle type; each
// use casts it back here.
CURL* Handle(void* handle) { return static_cast<CURL*>(handle); }

// The codes Get tries again: the connection failed or broke off. A timeout is not among them, so a
// request that ran out its time ends the listing at once instead of multiplying the wait.
bool IsTransientCode(CURLcode code)
{
    return code == CURLE_COULDNT_CONNECT || code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR ||
           code == CURLE_GOT_NOTHING || code == CURLE_PARTIAL_FILE || code == CURLE_HTTP2 ||
           code == CURLE_HTTP2_STREAM;
}

// Sorts a transfer that gave no usable HTTP answer. Codes without a kind of their own, such as a
// refused connection, fall through to kIo.
ErrorKind KindOfCode(CURLcode code)
{
    if (code == CURLE_OPERATION_TIMEDOUT) return ErrorKind::kTimeout;
    if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CONNECT_ERROR || code == CURLE_SSL_CACERT_BADFILE ||
        code == CURLE_SSL_CERTPROBLEM)
        return ErrorKind::kTls;
    if (code == CURLE_URL_MALFORMAT) return ErrorKind::kUrl;
    return ErrorKind::kIo;
}

} // namespace

// Members are initialised in the order they are declared, so config_ is filled before S3Signing
// reads it. The parameter has been moved from by then and must not be used in its place.
S3Lister::S3Lister(const CurlApi& curl, S3Config config, const HttpSettings& http)
    : curl_(curl), config_(std::move(config)), http_(http), signing_(S3Signing(config_))
{}

S3Lister::~S3Lister()
{
    // The handle goes first because it still points at the header list. Either may be null when
    // Configure stopped early.
    if (handle_ != nullptr) curl_.easyCleanup(Handle(handle_));
    if (headers_ != nullptr) curl_.slistFreeAll(headers_);
}

Result<std::unique_ptr<S3Lister>> S3Lister::Create(const S3Config& config, const HttpSettings& http)
{
    Result<const CurlApi*> curl = LoadCurl();
    if (!curl) return Error{curl.reason(), ErrorKind::kIo};
    std::unique_ptr<S3Lister> lister(new S3Lister(*curl.value(), config, http));
    // A lister that is only partly configured is released by its destructor on this return.
    if (!lister->Configure()) return Error{"libcurl refused the listing's settings", ErrorKind::kIo};
    return lister;
}

// Sets everything that stays the same between requests; Get changes only the URL. libcurl copies
// the string options but keeps the pointers to curlError_, headers_ and this object, so the lister
// must stay at one address while the handle lives.
bool S3Lister::Configure()
{
    CURL* handle = curl_.easyInit();
    if (handle == nullptr) return false;
    handle_ = handle;
    for (const std::string& header : signing_.headers) {
        // A failed append returns null and leaves the old list whole, so headers_ is replaced only
        // on success and the destructor can still free it.
        curl_slist* longer = curl_.slistAppend(headers_, header.c_str());
        if (longer == nullptr) return false;
        headers_ = longer;
    }
    bool ok = true;
    // After the first refused option the rest are skipped, and ok stays false.
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_.easySetopt(handle, option, value) == CURLE_OK; };
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, curlError_);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L); // a store's redirect names a region: told, not followed
    if (headers_ != nullptr) set(CURLOPT_HTTPHEADER, headers_);
    set(CURLOPT_USERAGENT, http_.userAgent.c_str());
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(http_.connectTimeoutMs));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(http_.requestTimeoutMs));
    set(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(http_.stallBytesPerSecond));
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(http_.stallSeconds));
    set(CURLOPT_SSL_VERIFYPEER, http_.insecure ? 0L : 1L);
    set(CURLOPT_SSL_VERIFYHOST, http_.insecure ? 0L : 2L);
    if (!http_.caFile.empty()) set(CURLOPT_CAINFO, http_.caFile.c_str());
    set(CURLOPT_WRITEFUNCTION, &S3Lister::Receive);
    set(CURLOPT_WRITEDATA, this);
    // An empty provider is how S3Signing says that requests go unsigned. Otherwise libcurl takes
    // the key id and secret as user name and password and signs each request itself.
    if (!signing_.provider.empty()) {
        set(CURLOPT_AWS_SIGV4, signing_.provider.c_str());
        set(CURLOPT_USERNAME, signing_.keyId.c_str());
        set(CURLOPT_PASSWORD, signing_.secret.c_str());
    }
    return ok;
}

// libcurl may call this many times for one body. Returning fewer bytes than were given makes it
// abort the transfer, and overflow_ tells Get that the size limit was the cause.
size_t S3Lister::Receive(char* data, size_t one, size_t count, void* context)
{
    auto* self = static_cast<S3Lister*>(context);
    size_t bytes = one * count;
    if (self->body_.size() + bytes > kPageBytes) {
        self->overflow_ = true;
        return 0;
    }
    self->body_.append(data, bytes);
    return bytes;
}

// The body of a 200 to a GET of `url`, with the HTTP client's retries.
Result<std::string> S3Lister::Get(const std::string& url, const std::string& bucket)
{
    CURL* handle = Handle(handle_);
    Error last{"no attempt", ErrorKind::kIo};
    for (uint32_t attempt = 0; attempt <= http_.retries; ++attempt) {
        // The wait doubles with each retry: a retryDelayMs of 500 gives 500, 1000, then 2000 ms.
        // The shift stops at 16 and works on 64 bits, so many retries cannot overflow it.
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(int64_t{http_.retryDelayMs} << std::min<uint32_t>(attempt - 1, 16)));
        // What a failed attempt left must go, or its partial body would be joined to the next
        // one's.
        body_.clear();
        overflow_ = false;
        curlError_[0] = '\0';
        curl_.easySetopt(handle, CURLOPT_URL, url.c_str());
        CURLcode code = curl_.easyPerform(handle);
        // Counts attempts, so a page that needed two tries adds 2.
        ++requests_;
        long status = 0;
        curl_.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        // Tested before the curl code, which would report only a write error. It is not tried
        // again.
        if (overflow_) return Error{"a listing page longer than " + std::to_string(kPageBytes >> 20) + " MiB", ErrorKind::kProtocol};
        if (code != CURLE_OK) {
            // The error buffer has the fuller text, but libcurl does not fill it for every
            // failure.
            last = Error{curlError_[0] != '\0' ? std::string(curlError_) : std::string(curl_.easyStrerror(code)),
                         KindOfCode(code)};
            if (IsTransientCode(code)) continue;
            return last;
        }
        if (status == 200) return std::move(body_);
        // The kind by status alone; S3Refusal replaces it when the store's error document names a
        // code it knows.
        ErrorKind kind = status == 404 ? ErrorKind::kNotFound
                         : status == 401 || status == 403 ? ErrorKind::kPermission
                         : status >= 300 && status < 400 ? ErrorKind::kRedirect
                                                         : ErrorKind::kIo;
        last = S3Refusal(status, body_, Error{"HTTP status " + std::to_string(status), kind}, config_, bucket);
        // Server errors, 408 and 429 may pass with time and are tried again; a 403 or 404 would be
        // answered the same way.
        if (!(status >= 500 || status == 408 || status == 429)) return last;
    }
    // Reached only when the last attempt failed in a way worth retrying. With retries at 3 the
    // reason ends in "(after 4 attempts)".
    last.reason += " (after " + std::to_string(http_.retries + 1) + " attempts)";
    return last;
}

Result<S3Page> S3Lister::List(const std::string& bucket, std::string_view prefix, std::string_view token, uint32_t maxKeys)
{
    // ListUrl has no parameter for the page size; it gets it through the config, so this call's
    // limit is written there first.
    config_.listPageKeys = maxKeys;
    Result<std::string> body = Get(ListUrl(config_, bucket, prefix, token), bucket);
    if (!body) return body.error();
    Result<XmlElement> parsed = ParseXml(body.value());
    if (!parsed) return Error{"the listing page is not valid: " + parsed.reason(), ErrorKind::kProtocol};
    const XmlElement& result = parsed.value();
    if (result.name != "ListBucketResult")
        return Error{"the listing page is a <" + result.name + ">, not a <ListBucketResult>", ErrorKind::kProtocol};
    S3Page page;
    for (const XmlElement& child : result.children) {
        if (child.name != "Contents") continue;
        std::optional<std::string> key = child.ChildText("Key");
        // A key outside the prefix means the answer does not fit the request, so the whole page is
        // refused. The compare also handles a key shorter than the prefix, which then differs.
        if (!key || key->compare(0, prefix.size(), prefix) != 0)
            return Error{"the listing page holds an entry without a key under the prefix", ErrorKind::kProtocol};
        page.keys.push_back(std::move(*key));
    }
    // A missing IsTruncated counts as the last page.
    if (result.ChildText("IsTruncated").value_or("false") == "true") {
        page.nextToken = result.ChildText("NextContinuationToken").value_or("");
        // Going on with an empty token would start again at the first page, and with the same
        // token would repeat this one, so the walk would never end.
        if (page.nextToken.empty() || page.nextToken == token)
            return Error{"a listing page that says more follow but gives no new continuation token", ErrorKind::kProtocol};
    }
    return page;
}

// One key is enough to answer. The added '/' keeps "dir" from matching "dir2/x", and a marker
// object "dir/" counts as well. A listing that fails answers no.
bool S3HasObjectsUnder(S3Lister& lister, const S3Location& location)
{
    Result<S3Page> page = lister.List(location.bucket, location.key + "/", {}, 1);
    return page && !page.value().keys.empty();
}

S3Walk::S3Walk(std::string root, const SourceSettings& settings) : root_(std::move(root)), settings_(settings) {}

// Ends the walk with one failure. It returns true so that Next's caller receives it as an entry
// under the root's name; the call after that returns false. A failure on the third page may read
// "the listing stopped after 2 pages (2000 objects): ...".
bool S3Walk::Fail(std::string& path, std::optional<Error>& failure, Error error)
{
    done_ = true;
    path = root_;
    if (pages_ > 0)
        error.reason = "the listing stopped after " + std::to_string(pages_) + (pages_ == 1 ? " page (" : " pages (") +
                       std::to_string(listed_) + " objects): " + error.reason;
    else
        error.reason = "cannot list: " + error.reason;
    failure = std::move(error);
    return true;
}

// Gives one object or one failure per true return, and false at the end. A page is requested only
// when the one before it is used up, so at most one page of keys is held.
bool S3Walk::Next(std::string& path, std::optional<Error>& failure)
{
    failure.reset();
    if (done_) return false;
    if (!started_) {
        // The setup waits for the first call, since the constructor has no way to report a bad
        // location or missing credentials.
        started_ = true;
        Result<S3Location> location = ParseS3Location(root_);
        if (!location) return Fail(path, failure, location.error());
        bucket_ = location.value().bucket;
        prefix_ = location.value().key;
        if (!prefix_.empty() && prefix_.back() != '/') prefix_ += '/'; // "s3://b/dir", a folder by its objects
        Result<S3Config> config = ResolveS3ConfigOf(settings_);
        if (!config) return Fail(path, failure, config.error());
        // Resolving succeeds without credentials, so they are checked here, before a request is
        // made.
        if (config.value().missingCredentials) return Fail(path, failure, *config.value().missingCredentials);
        Result<std::unique_ptr<S3Lister>> lister =
            S3Lister::Create(config.value(), settings_.http != nullptr ? *settings_.http : HttpSettings{});
        if (!lister) return Fail(path, failure, lister.error());
        lister_ = std::move(lister).value();
        pageKeys_ = config.value().listPageKeys;
    }
    for (;;) {
        while (next_ < page_.keys.size()) {
            const std::string& key = page_.keys[next_++];
            // next_ has already moved on, so a page of nothing but markers runs out and the next
            // one is fetched.
            if (!key.empty() && key.back() == '/') continue; // a folder marker, no document
            path = std::string(kS3Prefixes[0]) + bucket_ + "/" + key;
            return true;
        }
        // The token is also empty before the first request, so only the page count tells "not
        // begun" from "finished". An empty page that has a token does not end the walk.
        if (pages_ > 0 && page_.nextToken.empty()) {
            done_ = true;
            return false;
        }
        std::string token = std::move(page_.nextToken);
        Result<S3Page> page = lister_->List(bucket_, prefix_, token, pageKeys_);
        if (!page) return Fail(path, failure, page.error());
        page_ = std::move(page).value();
        next_ = 0;
        ++pages_;
        // Includes folder markers, so a failure may report more objects than were given out.
        listed_ += page_.keys.size();
    }
}

} // namespace riffmeta::host
