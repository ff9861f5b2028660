// Replays fuzz inputs without libFuzzer: each argument is a file or a
// folder of files, each run as one fuzz input. A violated check aborts, as
// under the fuzzer; otherwise the program prints how many inputs it ran.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"

namespace {

bool Replay(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "%s\n", path.c_str());
    riffmeta::fuzz::RunFuzzInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s INPUT_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    int ran = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path path(argv[i]);
        std::vector<std::filesystem::path> inputs;
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                // Notes (README.md) and hidden files are not inputs.
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.' &&
                    entry.path().extension() != ".md")
                    inputs.push_back(entry.path());
        } else {
            inputs.push_back(path);
        }
        std::sort(inputs.begin(), inputs.end());
        for (const auto& input : inputs) {
            if (!Replay(input)) return 1;
            ++ran;
        }
    }
    std::printf("%d inputs replayed, every check held\n", ran);
    return 0;
}
