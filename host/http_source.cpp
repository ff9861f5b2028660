// The HttpIo as a document source.
#include "http_source.h"

#include <array>

namespace riffmeta::host {

Result<std::unique_ptr<HttpSource>> HttpSource::Create(const HttpSettings& settings)
{
    Result<std::unique_ptr<HttpIo>> made = HttpIo::Create(settings);
    if (!made) return Error{made.reason(), HttpFaultKind(HttpFault::Io)};
    return std::unique_ptr<HttpSource>(new HttpSource(std::move(made).value()));
}

Result<OpenedDocument> HttpSource::Open(const std::string& url)
{
    if (!http_->Open(url)) return Error{http_->error().reason, HttpFaultKind(http_->error().fault)};
    return OpenedDocument{http_->io(), http_->size(), http_->head()};
}

std::optional<Error> HttpSource::ReadFailure() const
{
    // A request that failed under the module: it saw a failed Read, as for
    // a local read error, and the document fails with the client's reason.
    const HttpError& error = http_->error();
    if (!error || http_->incomplete()) return std::nullopt;
    return Error{"read error: " + error.reason, HttpFaultKind(error.fault)};
}

std::optional<Error> HttpSource::Incomplete() const
{
    if (!http_->incomplete()) return std::nullopt;
    return Error{http_->error().reason, HttpFaultKind(http_->error().fault)};
}

IoCost HttpSource::Cost() const { return {.hostReads = http_->stats().readCalls, .http = http_->stats()}; }

std::span<const std::string_view> HttpSource::ErrorKinds()
{
    static const auto kinds = [] {
        constexpr auto kFirst = static_cast<uint8_t>(HttpFault::Url);
        constexpr auto kLast = static_cast<uint8_t>(HttpFault::Protocol);
        std::array<std::string_view, kLast - kFirst + 1> names;
        for (uint8_t fault = kFirst; fault <= kLast; ++fault)
            names[fault - kFirst] = HttpFaultKind(static_cast<HttpFault>(fault));
        return names;
    }();
    return kinds;
}

} // namespace riffmeta::host
