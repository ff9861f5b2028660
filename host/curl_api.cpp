// dlopen of libcurl.so.4 and the lookup of its routines, once per process.
#include "curl_api.h"

#include <dlfcn.h>

#include "system_library.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace riffmeta::host {
namespace {

// Resolves libcurl's routines at run time and keeps the outcome for the whole process. LoadCurl
// runs Load under a once flag; Load opens the library, looks up each routine through Take, checks
// the version and only then initialises libcurl. A step that fails leaves its text in the shared
// result, and later calls get that same error without another attempt.
constexpr const char* kCurlLibrary = "libcurl.so.4";

template <class Fn>
bool Take(void* library, const char* name, Fn& routine, std::string& missing)
{
    // The cast takes its type from the table's member, so nothing checks the signature: a member
    // declared differently from curl's routine would still load and then be called wrongly.
    routine = reinterpret_cast<Fn>(::dlsym(library, name));
    if (routine == nullptr) missing = name;
    return routine != nullptr;
}

// After a failure `api` may be partly filled, so `error` has to be tested first.
struct Loaded {
    CurlApi api{};
    std::string error; // empty when `api` is usable
};

Loaded Load()
{
    Loaded loaded;
    std::string why;
    void* library = OpenSystemLibrary(kCurlLibrary, why);
    if (library == nullptr) {
        loaded.error = std::string("URLs need libcurl (") + kCurlLibrary + "): " + why;
        return loaded;
    }
    CurlApi& api = loaded.api;
    std::string missing;
    CURLcode (*globalInit)(long) = nullptr;
    curl_version_info_data* (*versionInfo)(CURLversion) = nullptr;
    // The && chain stops at the first failed lookup, so `missing` names that routine and the
    // members after it stay null.
    bool all = Take(library, "curl_global_init", globalInit, missing) &&
               Take(library, "curl_version_info", versionInfo, missing) &&
               Take(library, "curl_easy_init", api.easyInit, missing) &&
               Take(library, "curl_easy_cleanup", api.easyCleanup, missing) &&
               Take(library, "curl_easy_setopt", api.easySetopt, missing) &&
               Take(library, "curl_easy_getinfo", api.easyGetinfo, missing) &&
               Take(library, "curl_easy_perform", api.easyPerform, missing) &&
               Take(library, "curl_easy_strerror", api.easyStrerror, missing) &&
               Take(library, "curl_easy_header", api.easyHeader, missing) &&
               Take(library, "curl_slist_append", api.slistAppend, missing) &&
               Take(library, "curl_slist_free_all", api.slistFreeAll, missing) &&
               Take(library, "curl_url", api.urlNew, missing) &&
               Take(library, "curl_url_cleanup", api.urlCleanup, missing) &&
               Take(library, "curl_url_set", api.urlSet, missing) &&
               Take(library, "curl_url_get", api.urlGet, missing) && Take(library, "curl_free", api.free, missing);
    if (!all) {
        loaded.error = std::string("URLs need libcurl ") + kCurlLibrary + " with " + missing;
        return loaded;
    }
    const curl_version_info_data* version = versionInfo(CURLVERSION_NOW);
    if (version == nullptr || version->version_num < kCurlOldestVersion) {
        char oldest[32];
        // The number holds one byte per part: 0x075500 gives 7, 0x55 = 85 and 0, printed as
        // 7.85.0.
        std::snprintf(oldest, sizeof oldest, "%u.%u.%u", kCurlOldestVersion >> 16, (kCurlOldestVersion >> 8) & 0xFF,
                      kCurlOldestVersion & 0xFF);
        loaded.error = std::string("URLs need libcurl ") + oldest + " or later, found " +
                       (version != nullptr ? version->version : "an unknown version");
        return loaded;
    }
    // SSL is all the client needs; no signal handlers are installed.
    CURLcode initialised = globalInit(CURL_GLOBAL_SSL);
    // The table is complete by now, so easyStrerror can word the failure.
    if (initialised != CURLE_OK) {
        loaded.error = std::string("libcurl could not be initialised: ") + api.easyStrerror(initialised);
    }
    return loaded;
}

} // namespace

Result<const CurlApi*> LoadCurl()
{
    // curl_global_init is not safe to race; once is enough for the process.
    static std::once_flag once;
    static Loaded loaded;
    // Threads that arrive during the load wait here; afterwards `loaded` is only read, so it needs
    // no lock.
    std::call_once(once, [] { loaded = Load(); });
    if (!loaded.error.empty()) return Error{loaded.error};
    return &loaded.api;
}

} // namespace riffmeta::host
