// The built module, loaded by the host's loader as a host loads it (dlopen;
// LoadLibrary on Windows), its exports looked up by name and its table of
// entry points filled by VwGetRtns.
#ifndef RIFFMETA_TESTS_LOADED_MODULE_H
#define RIFFMETA_TESTS_LOADED_MODULE_H

#include <stdexcept>
#include <string>

#include "document.h"
#include "module_library.h"

namespace riffmeta::test {

// The host's loader, without the host's checks: the tests look at what a
// host's checks would refuse.
class LoadedModule {
public:
    using Handle = host::ModuleLibrary::Handle;

    // On Windows RIFFMETA_MODULE_PATH is the DLL's bare name: the system
    // finds it beside the program, as a host's own folder serves it.
    explicit LoadedModule(const char* path = RIFFMETA_MODULE_PATH)
    {
        host::Result<host::ModuleLibrary> opened = host::ModuleLibrary::Open(path);
        if (!opened) throw std::runtime_error(opened.reason());
        library_ = std::move(opened).value();
        library_.getRtns()(table_, VW_INTERFACE_VERSION);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // The address that the module exports as `name`, or null.
    VwRoutine Symbol(const char* name) const { return library_.Symbol(name); }
    Handle handle() const { return library_.handle(); }
    VwGetRtnsFn getRtns() const { return library_.getRtns(); }
    const VwRoutine* table() const { return table_; }
    EntryPoints entryPoints() const { return EntryPointsFromTable(table_); }

private:
    host::ModuleLibrary library_;
    VwRoutine table_[VW_TABLE_SLOTS] = {};
};

} // namespace riffmeta::test

#endif
