// The module loaded as the host loads it: by name or path with LoadLibrary,
// the entry points looked up with GetProcAddress, and the table filled by
// VwGetRtns. Elsewhere the same with dlopen, so that the suite can also run
// natively and its dumps be compared between the two builds.
#ifndef RIFFMETA_TESTS_WINDOWS_MODULE_LOADER_H
#define RIFFMETA_TESTS_WINDOWS_MODULE_LOADER_H

#include <stdexcept>
#include <string>

#include "document.h"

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

namespace riffmeta::wintest {

class Module {
public:
    explicit Module(const std::string& path)
    {
#if defined(_WIN32)
        handle_ = LoadLibraryA(path.c_str());
        if (handle_ == nullptr)
            throw std::runtime_error("LoadLibrary " + path + ": error " + std::to_string(GetLastError()));
#else
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
#endif
        getRtns_ = reinterpret_cast<VwGetRtnsFn>(Symbol("VwGetRtns"));
        if (getRtns_ == nullptr) throw std::runtime_error("no VwGetRtns in " + path);
        getRtns_(table_, VW_INTERFACE_VERSION);
    }
    ~Module()
    {
#if defined(_WIN32)
        FreeLibrary(handle_);
#else
        dlclose(handle_);
#endif
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The exported address of `name`, or null.
    VwRoutine Symbol(const char* name) const
    {
#if defined(_WIN32)
        return reinterpret_cast<VwRoutine>(GetProcAddress(handle_, name));
#else
        return reinterpret_cast<VwRoutine>(dlsym(handle_, name));
#endif
    }
    VwGetRtnsFn getRtns() const { return getRtns_; }
    const VwRoutine* table() const { return table_; }
    test::EntryPoints entryPoints() const { return test::EntryPointsFromTable(table_); }

private:
#if defined(_WIN32)
    HMODULE handle_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
    VwGetRtnsFn getRtns_ = nullptr;
    VwRoutine table_[VW_TABLE_SLOTS] = {};
};

} // namespace riffmeta::wintest

#endif
