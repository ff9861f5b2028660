// Prints every host IO call and every SO routine call that the loaded
// module makes on each document, in a form that does not depend on the
// platform: numbers as numbers, never as the bytes that hold them. Two
// builds that agree byte for byte on how they read files print the same
// lines, so the checks compare another platform's dump with the native one.
//
//   riffmeta_call_dump [--fixtures] [--extended-properties N|unreadable] [FILE | FOLDER]...
// --fixtures adds the builder fixtures; a folder stands for its regular
// files, in name order. --extended-properties sets option 113 to the 32-bit
// N, or to a value too long to read, for every document (unset otherwise). Each document runs in three setups: the default
// buffer over a 64-bit host, a 1 KB buffer over a 32-bit host, and a 1 KB
// buffer whose second Read fails once.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "fixtures.h"
#include "loaded_module.h"
#include <riffmeta/nuvex.h>

namespace riffmeta::test {
namespace {

namespace fs = std::filesystem;

struct Document {
    std::string name;
    int16_t fileId;
    std::string bytes;
};

struct Setup {
    const char* name;
    uint32_t bufferKb; // 0: option 112 unset
    bool has64;
    Fault fault;
};

const Setup kSetups[] = {
    {"default", 0, true, {}},
    {"1KB-32bit", 1, false, {}},
    {"1KB-read2-fails", 1, true, {IoOp::Read, 2, FaultKind::Fail, false}},
};

// Wine maps the Unix root to drive Z:, so a Unix path given to the Windows
// build names the same file.
fs::path NativePath(const std::string& path)
{
#if defined(_WIN32)
    if (!path.empty() && path[0] == '/') return fs::path("Z:" + path);
#endif
    return fs::path(path);
}

bool ReadFile(const fs::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int16_t FileIdOf(const std::string& bytes)
{
    return bytes.size() >= 12 && bytes.compare(8, 4, "AVI ") == 0 ? VW_FILE_ID_AVI : VW_FILE_ID_WAVE;
}

// The documents an argument names, under names that are the same on every
// platform: the argument as given, and below a folder the relative path
// with forward slashes.
bool AddDocuments(const std::string& argument, std::vector<Document>& out)
{
    const fs::path path = NativePath(argument);
    std::error_code error;
    if (!fs::is_directory(path, error)) {
        std::string bytes;
        if (!ReadFile(path, bytes)) return false;
        out.push_back({argument, FileIdOf(bytes), std::move(bytes)});
        return true;
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(path, error))
        if (entry.is_regular_file()) files.push_back(entry.path());
    if (error) return false;
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::string bytes;
        if (!ReadFile(file, bytes)) return false;
        out.push_back({argument + "/" + fs::relative(file, path).generic_string(), FileIdOf(bytes), std::move(bytes)});
    }
    return true;
}

void SetBufferKb(uint32_t kb)
{
    UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, kb == 0 ? nullptr : &kb, kb == 0 ? 0 : sizeof kb);
}

// Option 113 from the command line; false for a value that is neither a
// number nor "unreadable".
bool SetExtendedProperties(const std::string& value)
{
    if (value == "unreadable") {
        const char tooLong[32] = {1};
        return UTSetGlobalOption(NUVEX_OPTION_EXTENDED_PROPERTIES, tooLong, sizeof tooLong) == 0;
    }
    char* end = nullptr;
    unsigned long number = std::strtoul(value.c_str(), &end, 0);
    if (value.empty() || *end != '\0' || number > UINT32_MAX) return false;
    uint32_t word = static_cast<uint32_t>(number);
    return UTSetGlobalOption(NUVEX_OPTION_EXTENDED_PROPERTIES, &word, sizeof word) == 0;
}

// One document through open, section, read, the saved state and close.
void Dump(const EntryPoints& vw, const Document& doc, const Setup& setup)
{
    SetBufferKb(setup.bufferKb);
    MemoryIo io(doc.bytes, setup.has64);
    io.fault = setup.fault;
    std::vector<SoCall> calls;
    VwStatus openStatus;
    FileInfo info;
    std::memset(&info, 0, sizeof info);
    uint32_t state[2];
    {
        DocumentSession session(vw, io);
        openStatus = session.Open(doc.fileId, &info);
        session.Section();
        session.Read();
        std::vector<uint8_t> bytes = session.State();
        std::memcpy(state, bytes.data(), sizeof state);
        session.Close();
        calls = std::move(session.host.calls);
    }
    std::printf("== %s %s\n", doc.name.c_str(), setup.name);
    std::printf("open %d kind %u charset %X \"%.*s\"\n", openStatus, static_cast<unsigned>(info.kind),
                static_cast<unsigned>(info.charSet), static_cast<int>(sizeof info.displayName), info.displayName);
    std::printf("state %u %u\n", static_cast<unsigned>(state[0]), static_cast<unsigned>(state[1]));
    for (const IoCall& call : io.log) std::printf("io %s = %d\n", FormatIoCall(call).c_str(), call.result);
    for (const SoCall& call : calls) std::printf("so %s\n", FormatCall(call).c_str());
}

} // namespace
} // namespace riffmeta::test

int main(int argc, char** argv)
{
    using namespace riffmeta::test;
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY); // the same line ends as the native dump
#endif
    std::vector<Document> documents;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--fixtures") {
            for (auto& fixture : riffmeta::fuzz::BuilderFixtures())
                documents.push_back({"fixture/" + fixture.name, fixture.fileId, std::move(fixture.bytes)});
        } else if (argument == "--extended-properties" && i + 1 < argc) {
            if (!SetExtendedProperties(argv[++i])) {
                std::fprintf(stderr, "%s: --extended-properties takes a 32-bit number or \"unreadable\"\n", argv[0]);
                return 2;
            }
        } else if (argument.empty() || argument[0] == '-') {
            std::fprintf(stderr, "usage: %s [--fixtures] [--extended-properties N|unreadable] [FILE | FOLDER]...\n",
                         argv[0]);
            return 2;
        } else if (!AddDocuments(argument, documents)) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argument.c_str());
            return 1;
        }
    }
    try {
        LoadedModule module;
        for (const Document& doc : documents)
            for (const Setup& setup : kSetups) Dump(module.entryPoints(), doc, setup);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    SetBufferKb(0);
    UTSetGlobalOption(NUVEX_OPTION_EXTENDED_PROPERTIES, nullptr, 0);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
