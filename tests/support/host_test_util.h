// What the host tests share: the loaded module, a scratch folder, file
// writing, running the tool as a child process, a mixed list of paths, and
// a one-line rendering of properties.
#ifndef RIFFMETA_TESTS_HOST_TEST_UTIL_H
#define RIFFMETA_TESTS_HOST_TEST_UTIL_H

#include <string>
#include <vector>

#include "module.h"
#include "reader.h"

namespace riffmeta::host::test {

// A fresh folder under the build tree, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // Writes `bytes` to `name` inside the folder; returns the full path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

struct RunResult {
    int exitStatus = -1; // -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` (no shell), feeding `input` on standard input.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input = {},
                     const std::string& workingDir = {});

// The tool and the module under test.
inline const std::string kToolPath = RIFFMETA_TOOL_PATH;
inline const std::string kModulePath = RIFFMETA_MODULE_PATH;
// The files that tests/corpus/make_real.sh writes, and the folder of further
// real files that RIFFMETA_EXTRA_CORPUS names (empty, or not there: none).
inline const std::string kCorpusDir = RIFFMETA_CORPUS_DIR;
inline const std::string kExtraCorpusDir = RIFFMETA_EXTRA_CORPUS_DIR;
inline const std::string kSamplesDir = RIFFMETA_SAMPLES_DIR;

// The built module, loaded once for the test program.
const Module& TheModule();

// `count` paths over the real corpus, the samples and a missing file, in a
// fixed mixed order.
std::vector<std::string> MixedPaths(size_t count);

// Properties as lines: `title "Café"`, `channels = 2`, with ` [unicode]`
// after a text in another set and ` [lossy]` after one with U+FFFD.
std::vector<std::string> Render(const FileResult& result);

} // namespace riffmeta::host::test

#endif
