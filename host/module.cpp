// Loading and checking the module. Only VwGetRtns is looked up by name; every
// other entry point comes from the table it fills.
#include "module.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#ifndef RIFFMETA_INSTALL_BIN_TO_LIB
#define RIFFMETA_INSTALL_BIN_TO_LIB "../lib"
#endif

namespace riffmeta::host {
namespace {

constexpr int16_t kRequiredFileTypes[] = {VW_FILE_ID_WAVE, VW_FILE_ID_AVI};

std::string Hex32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// A zero-terminated answer of at most `bytes` bytes, as text.
std::string TextAnswer(const std::array<char, 32>& buffer, size_t bytes)
{
    return std::string(buffer.data(), strnlen(buffer.data(), bytes));
}

} // namespace

Result<std::string> Module::DefaultPath()
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return Error{"cannot find the program's own path: " + error.message(), ErrorKind::kModule};
    std::filesystem::path binDir = self.parent_path();
    // The build tree's lib/ beside bin/, the installed library folder (which
    // may be a multiarch one), and the program's own folder for a flat copy.
    std::vector<std::filesystem::path> folders = {binDir.parent_path() / "lib"};
    std::filesystem::path installed = (binDir / RIFFMETA_INSTALL_BIN_TO_LIB).lexically_normal();
    if (installed != folders[0]) folders.push_back(installed);
    folders.push_back(binDir);
    if (std::optional<std::string> found = FindIn(folders)) return *found;
    std::string looked;
    for (const auto& folder : folders) looked += (looked.empty() ? "" : ", ") + folder.string();
    return Error{"cannot find " + std::string(kModuleFileNames[0]) + " in " + looked + "; give one with --module PATH",
                 ErrorKind::kModule};
}

std::optional<std::string> Module::FindIn(std::span<const std::filesystem::path> folders)
{
    std::error_code error;
    for (const char* fileName : kModuleFileNames) {
        for (const auto& folder : folders) {
            if (!folder.is_absolute()) continue; // never the working folder's, whatever it is then
            std::filesystem::path candidate = folder / fileName;
            if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
        }
    }
    return std::nullopt;
}

Result<std::unique_ptr<Module>> Module::Load(const std::string& path)
{
    Result<ModuleLibrary> opened = ModuleLibrary::Open(path);
    if (!opened) return opened.error();
    std::unique_ptr<Module> module(new Module());
    module->info_.path = path;
    module->library_ = std::move(opened).value();
    VwGetRtnsFn getRtns = module->library_.getRtns();

    getRtns(module->table_, VW_INTERFACE_VERSION);
    module->vw_ = EntryPointsFromTable(module->table_);
    const EntryPoints& vw = module->vw_;
    if (!vw.Complete()) return Error{"module " + path + " left entry points of its table empty", ErrorKind::kModule};

    // Answers are written at the start of the buffer; a zeroed, roomy buffer
    // keeps a short or missing answer harmless.
    std::array<char, 32> answer{};
    uint32_t marker = 0;
    if (vw.getInfo(answer.data(), 12) == 0)
        return Error{"module " + path + " does not answer the marker query", ErrorKind::kModule};
    std::memcpy(&marker, answer.data(), sizeof marker);
    module->info_.marker = marker;
    if (marker != VW_INTERFACE_MARKER)
        return Error{"module " + path + " has interface marker " + Hex32(marker) + ", not " +
                         Hex32(VW_INTERFACE_MARKER),
                     ErrorKind::kModule};

    answer.fill(0);
    uint16_t typeCount = 0;
    if (vw.getInfo(answer.data(), 6) == 0)
        return Error{"module " + path + " does not list its file types", ErrorKind::kModule};
    std::memcpy(&typeCount, answer.data(), sizeof typeCount);
    std::vector<int16_t> types(std::max<size_t>(typeCount, 1) + 8, 0);
    if (vw.getInfo(types.data(), 7) == 0)
        return Error{"module " + path + " does not list its file types", ErrorKind::kModule};
    types.resize(typeCount);
    for (int16_t required : kRequiredFileTypes) {
        if (std::find(types.begin(), types.end(), required) == types.end())
            return Error{"module " + path + " does not read file type " + std::to_string(required), ErrorKind::kModule};
    }
    module->info_.fileTypes = std::move(types);

    answer.fill(0);
    if (vw.getInfo(answer.data(), 8) != 0) module->info_.buildDate = TextAnswer(answer, 12);
    answer.fill(0);
    if (vw.getInfo(answer.data(), 9) != 0) module->info_.buildTime = TextAnswer(answer, 9);
    return module;
}

Module::~Module() = default;

} // namespace riffmeta::host
