// What reading one document cost, as its source counts it: a value the
// reader copies into the result, so that no source needs to know the result.
#ifndef RIFFMETA_HOST_IO_COST_H
#define RIFFMETA_HOST_IO_COST_H

#include <cstdint>

namespace riffmeta::host {

// What a URL's document cost.
struct HttpStats {
    uint64_t requests = 0;  // HTTP requests sent, retries and redirects included
    uint64_t bodyBytes = 0; // response body bytes taken from the connection
    uint64_t readCalls = 0; // Read calls the module made
};

struct IoCost {
    static IoCost Reads(uint64_t count)
    {
        IoCost cost;
        cost.hostReads = count;
        return cost;
    }

    uint64_t hostReads = 0; // Read calls the module made on the HostIo
    HttpStats http;         // a URL's requests and bytes; zero for the other kinds
};

} // namespace riffmeta::host

#endif
