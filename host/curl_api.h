// libcurl, loaded the first time a URL is read. Linking it would make every
// run pay for loading it and its thirty-odd libraries (about 6 ms at process
// start, measured with hyperfine), also a run over local files that never
// makes a request; so the host takes the few routines it calls from
// libcurl.so.4 with dlopen. curl's own headers give the types and constants.
#ifndef RIFFMETA_HOST_CURL_API_H
#define RIFFMETA_HOST_CURL_API_H

#include <curl/curl.h>

#include "result.h"

namespace riffmeta::host {

// The routines of libcurl the HTTP client calls, under their own names
// without the curl_ prefix (curl.h defines some of those names as macros).
struct CurlApi {
    CURL* (*easyInit)();
    void (*easyCleanup)(CURL* handle);
    CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easyGetinfo)(CURL* handle, CURLINFO info, ...);
    CURLcode (*easyPerform)(CURL* handle);
    const char* (*easyStrerror)(CURLcode code);
    CURLHcode (*easyHeader)(CURL* handle, const char* name, size_t index, unsigned int origin, int request,
                            curl_header** header);
    curl_slist* (*slistAppend)(curl_slist* list, const char* text);
    void (*slistFreeAll)(curl_slist* list);
    // The URL parser: a redirect's Location resolved against its request.
    CURLU* (*urlNew)();
    void (*urlCleanup)(CURLU* url);
    CURLUcode (*urlSet)(CURLU* url, CURLUPart part, const char* content, unsigned int flags);
    CURLUcode (*urlGet)(const CURLU* url, CURLUPart part, char** content, unsigned int flags);
    void (*free)(void* pointer);
};

// The oldest libcurl whose options the client relies on (the protocol
// lists given as strings came with 7.85.0).
inline constexpr unsigned kCurlOldestVersion = 0x075500;

// Loads libcurl once per process, initialises it and returns its routines;
// later calls return the same table, from any thread. Fails with one line
// naming what is missing when libcurl cannot be loaded or is too old. The
// library stays loaded until the process ends.
Result<const CurlApi*> LoadCurl();

} // namespace riffmeta::host

#endif
