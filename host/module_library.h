// The module's shared library, loaded as a host loads it (dlopen; LoadLibrary
// on Windows), and the symbols a host looks up in it by name: VwGetRtns, and
// for the tests any export. Header only and free of the rest of the host, so
// that the host and the tests of every platform share this one loader.
#ifndef RIFFMETA_HOST_MODULE_LIBRARY_H
#define RIFFMETA_HOST_MODULE_LIBRARY_H

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <string>
#include <utility>

#include "result.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::host {

// Open while this lives; movable.
class ModuleLibrary {
public:
#if defined(_WIN32)
    using Handle = HMODULE;
#else
    using Handle = void*;
#endif

    // Loads `path` and finds its VwGetRtns. On POSIX a bare name is taken as
    // a file in the current folder, not searched for along the library path;
    // on Windows a bare name is found beside the program, as a host's own
    // folder serves it. The reason of a failure names the path.
    static Result<ModuleLibrary> Open(const std::string& path)
    {
        ModuleLibrary library;
#if defined(_WIN32)
        library.handle_ = LoadLibraryA(path.c_str());
        if (library.handle_ == nullptr)
            return Error{"cannot load module " + path + ": error " + std::to_string(GetLastError()),
                         ErrorKind::kModule};
#else
        const std::string filePath = path.find('/') == std::string::npos ? "./" + path : path;
        library.handle_ = dlopen(filePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library.handle_ == nullptr) {
            const char* reason = dlerror();
            return Error{"cannot load module " + path + ": " + (reason != nullptr ? reason : "unknown error"),
                         ErrorKind::kModule};
        }
#endif
        library.getRtns_ = reinterpret_cast<VwGetRtnsFn>(library.Symbol("VwGetRtns"));
        if (library.getRtns_ == nullptr)
            return Error{"module " + path + " is not a filter: it has no VwGetRtns", ErrorKind::kModule};
        return library;
    }

    ModuleLibrary() = default;
    ~ModuleLibrary() { Close(); }
    ModuleLibrary(ModuleLibrary&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), getRtns_(std::exchange(other.getRtns_, nullptr))
    {}
    ModuleLibrary& operator=(ModuleLibrary&& other) noexcept
    {
        if (this != &other) {
            Close();
            handle_ = std::exchange(other.handle_, nullptr);
            getRtns_ = std::exchange(other.getRtns_, nullptr);
        }
        return *this;
    }
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // The address the module exports as `name`, or null.
    VwRoutine Symbol(const char* name) const
    {
#if defined(_WIN32)
        return reinterpret_cast<VwRoutine>(GetProcAddress(handle_, name));
#else
        return reinterpret_cast<VwRoutine>(dlsym(handle_, name));
#endif
    }
    Handle handle() const { return handle_; }
    VwGetRtnsFn getRtns() const { return getRtns_; }

private:
    void Close()
    {
        if (handle_ == nullptr) return;
#if defined(_WIN32)
        FreeLibrary(handle_);
#else
        dlclose(handle_);
#endif
        handle_ = nullptr;
    }

    Handle handle_ = nullptr;
    VwGetRtnsFn getRtns_ = nullptr;
};

} // namespace riffmeta::host

#endif
