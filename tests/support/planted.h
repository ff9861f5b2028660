// A hostile working folder: the planted library (tests/planted/) copied in
// under the names of the libraries riffmeta loads by name, and the marker
// file that its constructor writes beside itself when one is loaded.
#ifndef RIFFMETA_TESTS_SUPPORT_PLANTED_H
#define RIFFMETA_TESTS_SUPPORT_PLANTED_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace riffmeta::test {

// The optional libraries (URLs, --io-uring), the module by both of its names,
// a platform library and the C++ runtime that every binary needs.
inline const std::vector<std::string> kPlantedNames = {
    "libcurl.so.4", "liburing.so.2", "libriffmeta.so", "libriffmeta.so.0", "libnuvex.so.0", "libstdc++.so.6",
};

// Copies `library` into `folder` under each of kPlantedNames.
inline void PlantLibraries(const std::string& library, const std::string& folder)
{
    for (const std::string& name : kPlantedNames)
        std::filesystem::copy_file(library, folder + "/" + name, std::filesystem::copy_options::overwrite_existing);
}

// The names the planted library was loaded by in `folder` (one line each),
// empty when it never ran; the marker is removed.
inline std::string TakePlantedMarker(const std::string& folder)
{
    std::string path = folder + "/planted-library-ran";
    std::ifstream in(path);
    std::string names((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return names;
}

} // namespace riffmeta::test

#endif
