// The file arguments of the bench programs: paths, and lists of them from
// --files-from FILE (or - for standard input), one path a line.
#ifndef RIFFMETA_BENCH_FILE_LIST_H
#define RIFFMETA_BENCH_FILE_LIST_H

#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace riffmeta::bench {

inline bool AppendList(const std::string& listPath, std::vector<std::string>* paths)
{
    std::ifstream file;
    std::istream* in = &std::cin;
    if (listPath != "-") {
        file.open(listPath);
        if (!file) {
            std::cerr << "cannot read " << listPath << "\n";
            return false;
        }
        in = &file;
    }
    for (std::string line; std::getline(*in, line);)
        if (!line.empty()) paths->push_back(line);
    return true;
}

} // namespace riffmeta::bench

#endif
