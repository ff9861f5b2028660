// Listing a bucket prefix with ListObjectsV2, one page (up to max-keys
// keys) per request, each page signed as the objects' requests are; and
// the walk that gives a prefix's objects as pages arrive, so that readers
// start on the first page while the next is asked for.
#ifndef RIFFMETA_HOST_S3_LIST_H
#define RIFFMETA_HOST_S3_LIST_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http_io.h"
#include "locations.h"
#include "result.h"
#include "s3_config.h"
#include "walk.h"

namespace riffmeta::host {

struct CurlApi;

struct S3Page {
    std::vector<std::string> keys;
    std::string nextToken; // empty on the last page
};

// One libcurl handle (its connection kept between pages).
class S3Lister {
public:
    static Result<std::unique_ptr<S3Lister>> Create(const S3Config& config, const HttpSettings& http);
    ~S3Lister();
    S3Lister(const S3Lister&) = delete;
    S3Lister& operator=(const S3Lister&) = delete;

    // The page of keys under `prefix` after `token` (empty: the first page),
    // at most `maxKeys`. A failure carries the store's kind (S3Refusal).
    Result<S3Page> List(const std::string& bucket, std::string_view prefix, std::string_view token, uint32_t maxKeys);
    uint64_t requests() const { return requests_; }

private:
    S3Lister(const CurlApi& curl, S3Config config, const HttpSettings& http);
    bool Configure();
    Result<std::string> Get(const std::string& url, const std::string& bucket);

    const CurlApi& curl_;
    S3Config config_;
    HttpSettings http_;
    HttpSigning signing_;
    void* handle_ = nullptr;
    struct curl_slist* headers_ = nullptr;
    std::string body_;
    bool overflow_ = false;
    char curlError_[256] = {};
    uint64_t requests_ = 0;

    static size_t Receive(char* data, size_t one, size_t count, void* context);
};

// The objects under an s3:// prefix, in the store's (byte) order, as
// s3:// locations; keys that end in '/' (folder markers) are left out. A
// listing that fails is one failure, in the root's name, after the objects
// listed before it.
class S3Walk final : public LocationWalk {
public:
    S3Walk(std::string root, const SourceSettings& settings);
    bool Next(std::string& path, std::optional<Error>& failure) override;

private:
    bool Fail(std::string& path, std::optional<Error>& failure, Error error);

    std::string root_;
    SourceSettings settings_;
    std::unique_ptr<S3Lister> lister_;
    std::string bucket_, prefix_;
    S3Page page_;
    uint32_t pageKeys_ = 1000;
    size_t next_ = 0;
    uint64_t pages_ = 0, listed_ = 0;
    bool started_ = false, done_ = false;
};

// Whether `location` (an object's) names a prefix that holds objects
// ("s3://b/dir" with "dir/…" under it): then it is walked as a folder.
bool S3HasObjectsUnder(S3Lister& lister, const S3Location& location);

} // namespace riffmeta::host

#endif
