// The filter module as the host holds it: loaded with dlopen, its table of
// entry points filled by VwGetRtns for interface version 30, checked by its
// information queries, and from then on reached only through that table.
#ifndef RIFFMETA_HOST_MODULE_H
#define RIFFMETA_HOST_MODULE_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "entry_points.h"
#include "module_library.h"
#include "result.h"
#include <riffmeta/riffmeta.h>

#ifndef RIFFMETA_MODULE_SONAME
#error "the build sets RIFFMETA_MODULE_SONAME from the project's major version (host/CMakeLists.txt)"
#endif

namespace riffmeta::host {

// The module's file names as looked for: the development link first, then
// the run-time name (its SONAME) of a package that ships no link.
inline constexpr const char* kModuleFileNames[] = {"libriffmeta.so", RIFFMETA_MODULE_SONAME};

// What the module says about itself through VwGetInfo.
struct ModuleInfo {
    std::string path;               // as loaded
    uint32_t marker = 0;            // query 12
    std::vector<int16_t> fileTypes; // queries 6 and 7
    std::string buildDate;          // query 8, "Mmm dd yyyy"
    std::string buildTime;          // query 9, "hh:mm:ss"
};

// Owns the library; the module stays loaded while this lives, so every
// Reader must be destroyed before its Module. Immovable: readers point to it.
class Module {
public:
    // Loads the module at `path`, fills and checks its table. The reason of a
    // failure names the path and what was wrong, on one line.
    static Result<std::unique_ptr<Module>> Load(const std::string& path);

    // The module beside the running program: ../lib/libriffmeta.so relative
    // to its bin/ folder, else libriffmeta.so in its own folder.
    static Result<std::string> DefaultPath();
    // The first of kModuleFileNames in the first of `folders` that holds it,
    // name by name; relative folders are passed over.
    static std::optional<std::string> FindIn(std::span<const std::filesystem::path> folders);

    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const EntryPoints& vw() const { return vw_; }
    const ModuleInfo& info() const { return info_; }

private:
    Module() = default;

    ModuleLibrary library_;
    VwRoutine table_[VW_TABLE_SLOTS] = {};
    EntryPoints vw_;
    ModuleInfo info_;
};

} // namespace riffmeta::host

#endif
