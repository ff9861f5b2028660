// The documents of s3://bucket/key locations: range requests to the
// object's URL (S3Config), signed with AWS Signature V4 by libcurl, through
// an HttpIo. A prefix (s3://bucket/prefix/, s3://bucket) is not a document:
// it fails with the kind `directory` and is walked instead (S3Walk), as a
// local folder is.
#ifndef RIFFMETA_HOST_S3_SOURCE_H
#define RIFFMETA_HOST_S3_SOURCE_H

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "http_io.h"
#include "locations.h"
#include "s3_config.h"
#include "source.h"

namespace riffmeta::host {

class S3Lister;

// What an object store's refusal means for the user: its error document's
// Code (NoSuchBucket, SignatureDoesNotMatch, ExpiredToken, ...) turned into
// a kind and a reason that names the remedy. `fallback` (the HTTP client's
// error) stands when the body names no code this knows; its reason then
// gains the store's code and message.
Error S3Refusal(long status, std::string_view body, Error fallback, const S3Config& config, std::string_view bucket);

// The signing of every request under `config` (none when unsigned).
HttpSigning S3Signing(const S3Config& config);

// The settings a source or a walk resolves (the caller's flags, else the
// defaults), from the process's environment.
Result<S3Config> ResolveS3ConfigOf(const SourceSettings& settings);

class S3Source final : public DocumentSource {
public:
    static Result<std::unique_ptr<DocumentSource>> Create(const SourceSettings& settings);
    // The kinds of its failures: the HTTP client's and the store's.
    static std::span<const std::string_view> ErrorKinds();

    Result<OpenedDocument> Open(const std::string& location) override;
    std::optional<Error> ReadFailure() const override;
    std::optional<Error> Incomplete() const override;
    IoCost Cost() const override;
    void Close() override {}

private:
    S3Source(S3Config config, const HttpSettings& http, std::unique_ptr<HttpIo> io);
    ~S3Source() override;
    bool IsFolder(const S3Location& location);
    Error Refusal(const HttpError& error, std::string prefix = {}) const;

    S3Config config_;
    HttpSettings httpSettings_;
    std::unique_ptr<HttpIo> http_;
    std::unique_ptr<S3Lister> lister_; // made at the first key that may be a folder
    std::string bucket_; // of the open document
};

} // namespace riffmeta::host

#endif
