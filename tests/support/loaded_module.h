// The built module, loaded with dlopen as a host loads it, and its table of
// entry points filled by VwGetRtns.
#ifndef RIFFMETA_TESTS_LOADED_MODULE_H
#define RIFFMETA_TESTS_LOADED_MODULE_H

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "document.h"

namespace riffmeta::test {

class LoadedModule {
public:
    explicit LoadedModule(const char* path = RIFFMETA_MODULE_PATH)
    {
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
        getRtns_ = reinterpret_cast<VwGetRtnsFn>(dlsym(handle_, "VwGetRtns"));
        if (getRtns_ == nullptr) throw std::runtime_error("no VwGetRtns");
        getRtns_(table_, VW_INTERFACE_VERSION);
    }
    ~LoadedModule() { dlclose(handle_); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    void* handle() const { return handle_; }
    VwGetRtnsFn getRtns() const { return getRtns_; }
    const VwRoutine* table() const { return table_; }
    EntryPoints entryPoints() const { return EntryPointsFromTable(table_); }

private:
    void* handle_ = nullptr;
    VwGetRtnsFn getRtns_ = nullptr;
    VwRoutine table_[VW_TABLE_SLOTS] = {};
};

} // namespace riffmeta::test

#endif
