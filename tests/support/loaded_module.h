// The built module, loaded as a host loads it (dlopen; LoadLibrary on
// Windows), its exports looked up by name and its table of entry points
// filled by VwGetRtns.
#ifndef RIFFMETA_TESTS_LOADED_MODULE_H
#define RIFFMETA_TESTS_LOADED_MODULE_H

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

#include <stdexcept>
#include <string>

#include "document.h"

namespace riffmeta::test {

class LoadedModule {
public:
#if defined(_WIN32)
    using Handle = HMODULE;
#else
    using Handle = void*;
#endif

    // On Windows RIFFMETA_MODULE_PATH is the DLL's bare name: the system
    // finds it beside the program, as a host's own folder serves it.
    explicit LoadedModule(const char* path = RIFFMETA_MODULE_PATH)
    {
#if defined(_WIN32)
        handle_ = LoadLibraryA(path);
        if (handle_ == nullptr)
            throw std::runtime_error("LoadLibrary " + std::string(path) + ": error " + std::to_string(GetLastError()));
#else
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
#endif
        getRtns_ = reinterpret_cast<VwGetRtnsFn>(Symbol("VwGetRtns"));
        if (getRtns_ == nullptr) throw std::runtime_error("no VwGetRtns in " + std::string(path));
        getRtns_(table_, VW_INTERFACE_VERSION);
    }
    ~LoadedModule()
    {
#if defined(_WIN32)
        FreeLibrary(handle_);
#else
        dlclose(handle_);
#endif
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // The address that the module exports as `name`, or null.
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
    const VwRoutine* table() const { return table_; }
    EntryPoints entryPoints() const { return EntryPointsFromTable(table_); }

private:
    Handle handle_ = nullptr;
    VwGetRtnsFn getRtns_ = nullptr;
    VwRoutine table_[VW_TABLE_SLOTS] = {};
};

} // namespace riffmeta::test

#endif
