// Where an s3:// location is read from and how its requests are signed,
// found as the AWS CLI finds it: the environment (AWS_ACCESS_KEY_ID,
// AWS_SECRET_ACCESS_KEY, AWS_SESSION_TOKEN, AWS_PROFILE, AWS_REGION,
// AWS_DEFAULT_REGION, AWS_ENDPOINT_URL_S3, AWS_ENDPOINT_URL,
// AWS_SHARED_CREDENTIALS_FILE, AWS_CONFIG_FILE), then the profile's keys in
// ~/.aws/credentials and ~/.aws/config. The tool's flags come first. No
// secret is ever put in a message.
#ifndef RIFFMETA_HOST_S3_CONFIG_H
#define RIFFMETA_HOST_S3_CONFIG_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace riffmeta::host {

// What the caller sets (the tool's --s3-* flags); empty: found as above.
struct S3Settings {
    std::string endpoint; // "http://127.0.0.1:9000", "https://storage.example"
    std::string region;
    enum class Addressing : uint8_t { Auto, Path, Virtual };
    // Auto: virtual-host ("bucket.s3.REGION.amazonaws.com") on AWS for a
    // bucket whose name can be a host name, path-style ("host/bucket/key")
    // for any other, and always for an endpoint of the user's.
    Addressing addressing = Addressing::Auto;
    bool unsignedRequests = false; // a public bucket: no credentials looked for
    uint32_t listPageKeys = 1000;  // a listing page's max-keys (1-1000)
};

// The names s3:// locations begin with (in any case).
inline constexpr std::string_view kS3Prefixes[] = {"s3://"};

// A bucket and a key (or a prefix: empty, or ending in '/').
struct S3Location {
    std::string bucket;
    std::string key;
    bool IsPrefix() const { return key.empty() || key.back() == '/'; }
};

// "s3://bucket/key": the key as written (no percent-decoding, as the AWS
// CLI takes it). Fails for no bucket, or a bucket name S3 cannot have.
Result<S3Location> ParseS3Location(std::string_view location);

struct S3Credentials {
    std::string keyId;
    std::string secret;
    std::string token; // a session's, or empty
};

// Everything a request needs, resolved.
struct S3Config {
    std::string endpoint; // scheme://host[:port], no trailing '/'
    std::string region;
    bool pathStyle = false;       // for an endpoint of the user's or a bucket with dots; see BucketUrl
    bool customEndpoint = false;
    bool unsignedRequests = false;
    S3Credentials credentials;     // empty when unsigned or none found
    std::string credentialsFrom;   // "the environment", "profile dev in /home/u/.aws/credentials"
    // Why there are none (unsigned not asked for): every request fails with this.
    std::optional<Error> missingCredentials;
    uint32_t listPageKeys = 1000;
};

// Reads a variable of the environment (replaced in tests).
using Environment = std::function<std::optional<std::string>(const char* name)>;
Environment ProcessEnvironment();

// Resolves the settings; a malformed endpoint or region is a failure
// (kind url). Missing credentials are not: they are kept in
// `missingCredentials`, so that a public object still says why it fails.
Result<S3Config> ResolveS3Config(const S3Settings& settings, const Environment& environment);

// The URL of a bucket's root ("https://b.s3.eu-west-1.amazonaws.com",
// "http://127.0.0.1:9000/b"), without a trailing '/'.
std::string BucketUrl(const S3Config& config, const std::string& bucket);
// The URL of an object, the key encoded as S3 signs it.
std::string ObjectUrl(const S3Config& config, const S3Location& location);
// ListObjectsV2's URL for one page, its query in canonical order.
std::string ListUrl(const S3Config& config, const std::string& bucket, std::string_view prefix,
                    std::string_view continuationToken);

// Percent-encodes every byte but A-Z a-z 0-9 - _ . ~ (and '/' when
// `keepSlash`), as Signature V4 wants it.
std::string S3Encode(std::string_view text, bool keepSlash);

} // namespace riffmeta::host

#endif
