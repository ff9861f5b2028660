// Scratch folders, the child-process runner and the property rendering.
#include "host_test_util.h"

#include "decimal.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "files.h"
#include "property_names.h"

// POSIX leaves the declaration of environ to the program. RunProgram hands it to posix_spawn, so a
// child sees the test's own environment.
extern char** environ;

namespace riffmeta::host::test {

ScratchDir::ScratchDir()
{
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string, and path_
    // takes it only after the call. The parent folder must exist first, since mkdtemp creates just
    // the last level.
    std::string pattern = std::string(RIFFMETA_TEST_TMP) + "/host-test-XXXXXX";
    std::filesystem::create_directories(RIFFMETA_TEST_TMP);
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    // Every filesystem call here reports through `error` instead of throwing, because an exception
    // leaving a destructor would end the test program.
    std::error_code error;
    // Folders a test made unreadable must become removable again.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // The walk reaches a folder before its contents, so the permissions are added before the
        // increment tries to open it. Links are skipped because permissions() would follow them
        // and change a folder outside the scratch tree.
        if (it->is_directory(error) && !it->is_symlink(error))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(path_, error);
}

std::string ScratchDir::Write(const std::string& name, const std::string& bytes) const
{
    std::string full = path_ + "/" + name;
    // `name` may hold subfolders, such as "a/b.wav"; they are created as needed. A file already
    // there is replaced.
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + full);
    return full;
}

using riffmeta::test::Slurp;

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                     const std::string& workingDir)
{
    // The child's three streams are files, not pipes, so a large output cannot fill a pipe and
    // block the child while the parent waits. The folder goes away on return, after both outputs
    // have been read into the result.
    ScratchDir io;
    std::string inPath = io.Write("stdin", input);
    std::string outPath = io.path() + "/stdout";
    std::string errPath = io.path() + "/stderr";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string exec = program;
    if (!workingDir.empty()) {
        // posix_spawn_file_actions_addchdir_np is glibc 2.29+; run through
        // env -C instead, which leaves every argument untouched.
        exec = "/usr/bin/env";
    }
    // The arguments with argv[0] in front. Program "/t/tool" with argument "x" and working folder
    // "/w" becomes: /usr/bin/env -C /w /t/tool x. A relative program path is then resolved from
    // the working folder.
    std::vector<std::string> all;
    all.push_back(exec);
    if (!workingDir.empty()) {
        all.push_back("-C");
        all.push_back(workingDir);
        all.push_back(program);
    }
    all.insert(all.end(), args.begin(), args.end());
    // argv points into the strings of `all`, which must not grow or change from here until the
    // spawn.
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int spawned = posix_spawn(&pid, exec.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    RunResult result;
    // With a working folder, only a failure to start env itself shows here; a program that env
    // cannot run shows as env's own exit status.
    if (spawned != 0) throw std::runtime_error("cannot run " + program);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The outputs are read only after the wait, when the child has finished writing them.
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    return result;
}

const Module& TheModule()
{
    // Initialised on the first call and shared afterwards. If loading throws, the static stays
    // uninitialised and the next call tries again.
    static std::unique_ptr<Module> module = [] {
        Result<std::unique_ptr<Module>> loaded = Module::Load(kModulePath);
        if (!loaded) throw std::runtime_error(loaded.reason());
        return std::move(loaded).value();
    }();
    return *module;
}

std::vector<std::string> MixedPaths(size_t count)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpusDir)) names.push_back(entry.path().string());
    for (const auto& entry : std::filesystem::directory_iterator(kSamplesDir)) names.push_back(entry.path().string());
    names.push_back(kSamplesDir + "/does-not-exist.wav");
    // Directory iteration has no defined order; sorting makes the mix repeatable for the same set
    // of files.
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    // Steps of 7 spread neighbouring names apart: with 10 names the indexes run 0, 7, 4, 1, 8, 5,
    // 2, 9, 6, 3. Each name comes up before one repeats unless the number of names is a multiple
    // of 7. The missing file's entry keeps the divisor above zero.
    for (size_t i = 0; i < count; ++i) paths.push_back(names[(i * 7) % names.size()]);
    return paths;
}

std::vector<std::string> Render(const FileResult& result)
{
    std::vector<std::string> lines;
    for (const Property& property : result.properties) {
        std::string name(PropertyName(property.number));
        // A property without a known name is shown by its number, so it still appears in a
        // comparison.
        if (name.empty()) name = std::to_string(property.number);
        if (property.kind == PropertyKind::Number) {
            lines.push_back(name + " = " + std::to_string(property.value));
            continue;
        }
        if (property.kind == PropertyKind::Decimal) {
            std::string text;
            AppendDecimal(text, property.decimal);
            lines.push_back(name + " = " + text);
            continue;
        }
        // Any kind other than Number and Decimal is rendered as text. Quotes inside the text are
        // not escaped, and the character set comes before the lossy mark.
        std::string line = name + " \"" + property.text + "\"";
        if (property.charSet != SO_CHARSET_DEFAULT) line += " [" + std::string(CharSetName(property.charSet)) + "]";
        if (property.lossy) line += " [lossy]";
        lines.push_back(line);
    }
    return lines;
}

} // namespace riffmeta::host::test
