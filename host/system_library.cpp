// The search list that dlopen would walk for a bare name, from the loader
// itself (dlinfo), for the object holding this code: its runpath is the one
// a dlopen from here goes through.
#include "system_library.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace riffmeta::host {
namespace {

constexpr int kFlags = RTLD_NOW | RTLD_LOCAL;

struct SearchList {
    std::vector<std::string> absolute;
    bool skipped = false; // a folder relative to the working folder was left out
};

// False when the loader cannot say (then nothing is opened by bare name).
bool FindSearchList(SearchList& list)
{
    Dl_info self{};
    link_map* object = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&OpenSystemLibrary), &self, reinterpret_cast<void**>(&object),
                RTLD_DL_LINKMAP) == 0 ||
        object == nullptr)
        return false;
    // glibc's handles are its link maps.
    Dl_serinfo size{};
    if (dlinfo(object, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo)) return false;
    std::unique_ptr<void, decltype(&std::free)> block(std::malloc(size.dls_size), &std::free);
    if (block == nullptr) return false;
    auto* info = static_cast<Dl_serinfo*>(block.get());
    info->dls_size = size.dls_size;
    info->dls_cnt = size.dls_cnt;
    if (dlinfo(object, RTLD_DI_SERINFO, info) != 0) return false;
    for (unsigned i = 0; i < info->dls_cnt; ++i) {
        const char* folder = info->dls_serpath[i].dls_name;
        if (folder != nullptr && folder[0] == '/')
            list.absolute.emplace_back(folder);
        else
            list.skipped = true;
    }
    return true;
}

} // namespace

void* OpenSystemLibrary(const char* soname, std::string& why)
{
    SearchList list;
    if (!FindSearchList(list)) {
        why = "the dynamic loader did not give its search list";
        return nullptr;
    }
    if (!list.skipped) {
        void* library = ::dlopen(soname, kFlags);
        if (library == nullptr) {
            const char* reason = ::dlerror();
            why = reason != nullptr ? reason : "not found";
        }
        return library;
    }
    std::string looked;
    why.clear();
    for (const std::string& folder : list.absolute) {
        std::string path = folder + (folder.back() == '/' ? "" : "/") + soname;
        looked += (looked.empty() ? "" : ", ") + folder;
        struct stat status{};
        if (::stat(path.c_str(), &status) != 0) continue;
        if (void* library = ::dlopen(path.c_str(), kFlags)) return library;
        // Another architecture's copy, say: the loader too goes on to the next.
        const char* reason = ::dlerror();
        why = reason != nullptr ? reason : path + ": cannot be loaded";
    }
    if (why.empty())
        why = std::string(soname) + " is in none of " + looked +
              " (the library search path's folders relative to the working folder are not searched)";
    return nullptr;
}

} // namespace riffmeta::host
