// Whole files as strings, for the tests' comparisons.
#ifndef RIFFMETA_TESTS_FILES_H
#define RIFFMETA_TESTS_FILES_H

#include <fstream>
#include <sstream>
#include <string>

namespace riffmeta::test {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace riffmeta::test

#endif
