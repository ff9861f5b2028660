// S3Source, and what a store's error documents mean.
#include "s3_source.h"

#include <vector>

#include "http_source.h"

#include "s3_list.h"
#include "s3_xml.h"

namespace riffmeta::host {
namespace {

// A store's words, shown in a reason: printable ASCII, bounded.
std::string Printable(std::string_view text, size_t most = 200)
{
    std::string out;
    for (char c : text.substr(0, most)) out += c >= 0x20 && c < 0x7F ? c : '?';
    return out;
}

// The SHA-256 of no bytes: a GET's payload, which S3 wants named.
constexpr std::string_view kEmptyPayloadHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

std::string CredentialsFrom(const S3Config& config)
{
    // Names where the keys came from, never the keys: " (the keys of profile dev in
    // /home/u/.aws/credentials)". Empty when the origin is not known, so callers can append it
    // without a test.
    return config.credentialsFrom.empty() ? std::string() : " (the keys of " + config.credentialsFrom + ")";
}

} // namespace

// Reads the error document and picks the kind by its Code, not by the HTTP status, because a store
// uses one status for several causes: 403 covers both a denied object and a wrong signature. Used
// for documents and listings alike.
Error S3Refusal(long status, std::string_view body, Error fallback, const S3Config& config, std::string_view bucket)
{
    // A body that is empty, is not XML, has another root element or lacks a Code, such as a
    // proxy's HTML page, leaves the caller's error unchanged.
    if (body.empty()) return fallback;
    Result<XmlElement> parsed = ParseXml(body);
    if (!parsed || parsed.value().name != "Error") return fallback;
    const XmlElement& error = parsed.value();
    const std::string code = Printable(error.ChildText("Code").value_or(""), 64);
    const std::string message = Printable(error.ChildText("Message").value_or(""));
    if (code.empty()) return fallback;
    const std::string said = " (" + code + (message.empty() ? "" : ": " + message) + ")";
    const std::string from = CredentialsFrom(config);
    // Each known code ends with the store's own words, as in "no such object (NoSuchKey: ...)", so
    // the original answer can still be looked up.
    auto refused = [&](std::string reason, ErrorKind kind) { return Error{std::move(reason) + said, kind}; };

    if (code == "NoSuchKey") return refused("no such object", ErrorKind::kNotFound);
    if (code == "NoSuchBucket") return refused("no bucket " + std::string(bucket), ErrorKind::kNoBucket);
    // An unsigned request has no keys to name, so its reason speaks of the bucket instead.
    if (code == "AccessDenied" || code == "AllAccessDisabled" || code == "AccountProblem")
        return refused(config.unsignedRequests ? "access denied to an unsigned request: the bucket is not public"
                                               : "access denied" + from,
                       ErrorKind::kAccessDenied);
    if (code == "SignatureDoesNotMatch")
        return refused("the store refused the signature: the secret key does not belong to the key id" + from,
                       ErrorKind::kSignatureRefused);
    // Temporary keys sent without their token can look like an unknown key id, so the hint is
    // added only when no token was set.
    if (code == "InvalidAccessKeyId")
        return refused("the store does not know the key id" + from +
                           (config.credentials.token.empty() ? "; temporary keys also need AWS_SESSION_TOKEN" : ""),
                       ErrorKind::kSignatureRefused);
    if (code == "InvalidToken" || code == "MissingSecurityHeader")
        return refused("the store refused the session token" + from, ErrorKind::kSignatureRefused);
    if (code == "RequestTimeTooSkewed")
        return refused("this machine's clock differs too much from the store's", ErrorKind::kSignatureRefused);
    if (code == "ExpiredToken" || code == "TokenRefreshRequired")
        return refused("the session token has expired" + from + ": get new credentials", ErrorKind::kCredentialsExpired);
    if (code == "PermanentRedirect" || code == "AuthorizationHeaderMalformed" || code == "IllegalLocationConstraintException") {
        std::string region = Printable(error.ChildText("Region").value_or(""), 40);
        // AuthorizationHeaderMalformed has several causes and means a wrong region only when the
        // document names one. The other two codes mean it even without a Region element, and the
        // reason then says "in another region".
        if (code != "AuthorizationHeaderMalformed" || !region.empty())
            return refused("the bucket " + std::string(bucket) + " is " +
                               (region.empty() ? "in another region" : "in the region " + region) + ", not " +
                               config.region + ": set AWS_REGION or --s3-region",
                           ErrorKind::kWrongRegion);
        return refused("the store refused the request's credentials" + from, ErrorKind::kSignatureRefused);
    }
    (void)status;
    // An unknown code keeps the fallback's kind and adds the store's words: "HTTP status 503
    // (SlowDown: ...)".
    fallback.reason += said;
    return fallback;
}

// Gives what libcurl needs to sign, for S3Source and S3Lister alike. For eu-west-1 the provider is
// "aws:amz:eu-west-1:s3", so a wrong region in the config makes a signature the bucket's region
// does not accept.
HttpSigning S3Signing(const S3Config& config)
{
    HttpSigning signing;
    // An empty provider stands for no signing. With credentials missing this is only a
    // placeholder, as Open and S3Walk return that error before sending anything.
    if (config.unsignedRequests || config.missingCredentials) return signing;
    signing.provider = "aws:amz:" + config.region + ":s3";
    signing.keyId = config.credentials.keyId;
    signing.secret = config.credentials.secret;
    signing.headers.push_back("x-amz-content-sha256: " + std::string(kEmptyPayloadHash));
    // A session's keys are valid only together with their token, so it goes with every signed
    // request.
    if (!config.credentials.token.empty()) signing.headers.push_back("x-amz-security-token: " + config.credentials.token);
    return signing;
}

// Shared by S3Source and S3Walk, so that a folder and the objects in it are read with the same
// endpoint, region and keys.
Result<S3Config> ResolveS3ConfigOf(const SourceSettings& settings)
{
    return ResolveS3Config(settings.s3 != nullptr ? *settings.s3 : S3Settings{}, ProcessEnvironment());
}

// Fails for a malformed setting or an HTTP client that cannot be made, but not for missing
// credentials: those are kept in the config and returned by Open for each object.
Result<std::unique_ptr<DocumentSource>> S3Source::Create(const SourceSettings& settings)
{
    Result<S3Config> config = ResolveS3ConfigOf(settings);
    if (!config) return config.error();
    const HttpSettings http = settings.http != nullptr ? *settings.http : HttpSettings{};
    Result<std::unique_ptr<HttpIo>> made = HttpIo::Create(http, S3Signing(config.value()));
    if (!made) return Error{made.reason(), ErrorKind::kIo};
    // The constructor is private, so std::make_unique cannot be used.
    return std::unique_ptr<DocumentSource>(new S3Source(std::move(config).value(), http, std::move(made).value()));
}

S3Source::S3Source(S3Config config, const HttpSettings& http, std::unique_ptr<HttpIo> io)
    : config_(std::move(config)), httpSettings_(http), http_(std::move(io))
{}

// Defined here because the header only declares S3Lister, and destroying the unique_ptr needs the
// complete type.
S3Source::~S3Source() = default;

// "s3://b/dir" where dir/… holds objects: a folder, as a local path to a
// directory is, though the store has no object of that name. Asked only
// after the object was not found: one more request then.
bool S3Source::IsFolder(const S3Location& location)
{
    // The lister is kept for later locations, so its connection can be used again. If it cannot be
    // made, the answer is no and Open reports the object as not found.
    if (!lister_) {
        Result<std::unique_ptr<S3Lister>> made = S3Lister::Create(config_, httpSettings_);
        if (!made) return false;
        lister_ = std::move(made).value();
    }
    return S3HasObjectsUnder(*lister_, location);
}

// Turns the HTTP client's error into the store's meaning, using the status and body that client
// kept from the failed response.
Error S3Source::Refusal(const HttpError& error, std::string prefix) const
{
    Error fallback{prefix + error.reason, HttpFaultKind(error.fault)};
    Error refused = S3Refusal(http_->errorStatus(), http_->errorBody(), std::move(fallback), config_, bucket_);
    // S3Refusal drops the fallback's text when it knows the code, and the prefix with it;
    // otherwise the prefix is still there. The test adds it back without doubling it.
    if (!prefix.empty() && refused.reason.rfind(prefix, 0) != 0) refused.reason = prefix + refused.reason;
    return refused;
}

Result<OpenedDocument> S3Source::Open(const std::string& location)
{
    Result<S3Location> parsed = ParseS3Location(location);
    if (!parsed) return parsed.error();
    // Set before anything can be refused, since Refusal names this bucket, also for reads that
    // fail later.
    bucket_ = parsed.value().bucket;
    // Comes before the credentials check, so a prefix is always reported as a directory, without a
    // request.
    if (parsed.value().IsPrefix())
        return Error{"a bucket prefix: its objects are listed and read", ErrorKind::kDirectory};
    if (config_.missingCredentials) return *config_.missingCredentials;
    if (!http_->Open(ObjectUrl(config_, parsed.value()))) {
        Error refused = Refusal(http_->error());
        // Only a missing object is worth the extra listing. A missing bucket has its own kind,
        // kNoBucket, and skips it.
        if (refused.kind == ErrorKind::kNotFound && IsFolder(parsed.value()))
            return Error{"a bucket prefix: its objects are listed and read", ErrorKind::kDirectory};
        return refused;
    }
    return OpenedDocument{http_->io(), http_->size(), http_->head()};
}

std::optional<Error> S3Source::ReadFailure() const
{
    const HttpError& error = http_->error();
    // An incomplete transfer is left to Incomplete, so one fault is not reported by both methods.
    if (!error || http_->incomplete()) return std::nullopt;
    return Refusal(error, "read error: ");
}

std::optional<Error> S3Source::Incomplete() const
{
    if (!http_->incomplete()) return std::nullopt;
    return Error{http_->error().reason, HttpFaultKind(http_->error().fault)};
}

IoCost S3Source::Cost() const { return {.hostReads = http_->stats().readCalls, .http = http_->stats()}; }

std::span<const std::string_view> S3Source::ErrorKinds()
{
    // Built once, on the first call, and kept for the life of the process, because the returned
    // span points into this vector. The store's kinds follow the HTTP client's.
    static const auto kinds = [] {
        std::span<const std::string_view> client = HttpSource::ErrorKinds();
        constexpr ErrorKind kStore[] = {ErrorKind::kNoCredentials, ErrorKind::kSignatureRefused,
                                        ErrorKind::kCredentialsExpired, ErrorKind::kAccessDenied,
                                        ErrorKind::kNoBucket, ErrorKind::kWrongRegion};
        std::vector<std::string_view> all(client.begin(), client.end());
        for (ErrorKind kind : kStore) all.push_back(kind.name());
        return all;
    }();
    return kinds;
}

} // namespace riffmeta::host
