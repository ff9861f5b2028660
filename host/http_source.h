// The documents of http:// and https:// URLs, read through an HttpIo.
#ifndef RIFFMETA_HOST_HTTP_SOURCE_H
#define RIFFMETA_HOST_HTTP_SOURCE_H

#include <memory>
#include <span>
#include <string_view>

#include "http_io.h"
#include "source.h"

namespace riffmeta::host {

// One HttpIo (one libcurl handle, its connection kept between documents).
// Failures carry the client's kinds (HttpFaultKind).
class HttpSource final : public DocumentSource {
public:
    // Loads libcurl the first time in the process; fails when it cannot.
    static Result<std::unique_ptr<HttpSource>> Create(const HttpSettings& settings);
    // The kinds of its failures: the client's, one per HttpFault.
    static std::span<const std::string_view> ErrorKinds();

    Result<OpenedDocument> Open(const std::string& url) override;
    std::optional<Error> ReadFailure() const override;
    std::optional<Error> Incomplete() const override;
    IoCost Cost() const override;
    void Close() override {} // the next Open drops the document's bytes

private:
    explicit HttpSource(std::unique_ptr<HttpIo> http) : http_(std::move(http)) {}

    std::unique_ptr<HttpIo> http_;
};

} // namespace riffmeta::host

#endif
