// The file arguments of the bench programs: paths, and lists of them from
// --files-from FILE (or - for standard input), one path a line; and the JSON
// escaping of the peer programs' output.
#ifndef RIFFMETA_BENCH_FILE_LIST_H
#define RIFFMETA_BENCH_FILE_LIST_H

#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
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

// The paths of a peer program's command line: its arguments, and the lists
// that --files-from names. False when a list cannot be read.
inline bool CollectPaths(int argc, char** argv, std::vector<std::string>* paths)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--files-from" && i + 1 < argc) {
            if (!AppendList(argv[++i], paths)) return false;
        } else {
            paths->push_back(arg);
        }
    }
    return true;
}

// `text` as the inside of a JSON string: quotes and backslashes escaped,
// control bytes as \u00XX.
inline std::string JsonText(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace riffmeta::bench

#endif
