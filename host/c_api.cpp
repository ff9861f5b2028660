// The C interface of the host library (riffmeta_host.h): a thin layer over
// the tool's own Module, Reader and JSON serializer. Nothing here reads a
// file or writes JSON in a way of its own, and no exception leaves it.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <riffmeta/riffmeta_host.h>

#include "callback_io.h"
#include "http_io.h"
#include "module.h"
#include "json.h"
#include "reader.h"

#ifndef RIFFMETA_MODULE_SONAME
#define RIFFMETA_MODULE_SONAME "libriffmeta.so.0"
#endif

using namespace riffmeta::host;

struct riffmeta_reader {
    std::unique_ptr<Module> module;
    std::unique_ptr<Reader> reader; // must go before `module`
    CallbackSource callbacks;       // riffmeta_read_io's documents
    HttpSettings http;
    ReadOptions options;            // points to `http`
};

namespace {

constexpr uint32_t kMaxBufferKb = 65536;

// A copy of `text` that the caller frees with riffmeta_free, or null.
char* CopyOut(std::string_view text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

void SetMessage(char** message, std::string_view text)
{
    if (message != nullptr) *message = text.empty() ? nullptr : CopyOut(text);
}

// The stable names, by kind.
constexpr std::pair<riffmeta_error_kind, std::string_view> kKindNames[] = {
    {RIFFMETA_ERROR_NOT_FOUND, "not_found"},
    {RIFFMETA_ERROR_PERMISSION, "permission"},
    {RIFFMETA_ERROR_NOT_RIFF, "not_riff"},
    {RIFFMETA_ERROR_IO, "io"},
    {RIFFMETA_ERROR_DIRECTORY, "directory"},
    {RIFFMETA_ERROR_MODULE, "module"},
    {RIFFMETA_ERROR_URL, "url"},
    {RIFFMETA_ERROR_TIMEOUT, "timeout"},
    {RIFFMETA_ERROR_TLS, "tls"},
    {RIFFMETA_ERROR_REDIRECT, "redirect"},
    {RIFFMETA_ERROR_NO_RANGE_SUPPORT, "no_range_support"},
    {RIFFMETA_ERROR_CHANGED, "changed"},
    {RIFFMETA_ERROR_MEMORY, "memory"},
    {RIFFMETA_ERROR_ARGUMENT, "argument"},
};

riffmeta_error_kind KindNamed(std::string_view name)
{
    for (auto [kind, spelling] : kKindNames)
        if (spelling == name) return kind;
    return RIFFMETA_ERROR_IO;
}

riffmeta_error_kind KindOf(const FileResult& result)
{
    if (result.ok()) return RIFFMETA_OK;
    // The JSON says which of the forms it is (empty, short, rf64, ...).
    if (IsFormKind(result.errorKind)) return RIFFMETA_ERROR_NOT_RIFF;
    return KindNamed(result.errorKind);
}

// The folder of the file that holds this code, made absolute while the
// library is loaded: the name the loader keeps for it may be relative to the
// working folder of that moment ("./libriffmeta_host.so.0"), which a caller
// may change before its first reader.
std::filesystem::path FolderOfThisLibrary()
{
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&riffmeta_reader_open), &self) == 0 || self.dli_fname == nullptr ||
        self.dli_fname[0] == '\0')
        return {};
    std::error_code error;
    std::filesystem::path file = std::filesystem::absolute(self.dli_fname, error);
    return error ? std::filesystem::path() : file.parent_path();
}
const std::filesystem::path gLibraryFolder = FolderOfThisLibrary();

// The module beside this library, by its development name, then by its
// run-time one.
std::string ModuleBesideLibrary(std::string& looked)
{
    if (gLibraryFolder.empty()) {
        looked = "(the host library's own folder could not be found)";
        return {};
    }
    const std::filesystem::path& folder = gLibraryFolder;
    looked = folder.string();
    std::error_code error;
    for (const char* name : {"libriffmeta.so", RIFFMETA_MODULE_SONAME}) {
        std::filesystem::path candidate = folder / name;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    }
    return {};
}

// Runs `body`, turning an exhausted heap into RIFFMETA_ERROR_MEMORY: nothing
// may throw across the C boundary.
template <class Body>
riffmeta_error_kind Guarded(char** out, Body&& body)
{
    if (out != nullptr) *out = nullptr;
    try {
        return body();
    } catch (const std::bad_alloc&) {
        if (out != nullptr) {
            std::free(*out);
            *out = nullptr;
        }
        return RIFFMETA_ERROR_MEMORY;
    }
}

// The result as the caller receives it: its JSON object, and its kind.
riffmeta_error_kind Deliver(const FileResult& result, char** json)
{
    std::string text;
    AppendJson(text, result);
    *json = CopyOut(text);
    if (*json == nullptr) return RIFFMETA_ERROR_MEMORY;
    return KindOf(result);
}

} // namespace

extern "C" {

const char* riffmeta_error_kind_name(int kind)
{
    for (auto [known, name] : kKindNames)
        if (known == kind) return name.data(); // literals: NUL-terminated
    return nullptr;
}

int riffmeta_host_api_version(void) { return RIFFMETA_HOST_API_VERSION; }

riffmeta_reader* riffmeta_reader_open(const char* module_path, const riffmeta_options* options, char** message)
{
    if (message != nullptr) *message = nullptr;
    try {
        riffmeta_options settings{};
        if (options != nullptr) {
            // Only the fields that the caller's version of the record has.
            std::memcpy(&settings, options, std::min<size_t>(options->size, sizeof settings));
        }
        if (settings.buffer_kb > kMaxBufferKb) {
            SetMessage(message, "buffer_kb must be from 1 to " + std::to_string(kMaxBufferKb) + " (0: as it is)");
            return nullptr;
        }
        std::string path;
        if (module_path != nullptr) {
            path = module_path;
        } else {
            std::string looked;
            path = ModuleBesideLibrary(looked);
            if (path.empty()) {
                SetMessage(message, "cannot find libriffmeta.so or " RIFFMETA_MODULE_SONAME " in " + looked +
                                        "; give the module's path");
                return nullptr;
            }
        }
        Result<std::unique_ptr<Module>> loaded = Module::Load(path);
        if (!loaded) {
            SetMessage(message, loaded.reason());
            return nullptr;
        }
        if (settings.buffer_kb != 0 && !SetReadBufferKb(settings.buffer_kb)) {
            SetMessage(message, "the option store refused the read buffer size");
            return nullptr;
        }
        auto reader = std::make_unique<riffmeta_reader>();
        if (settings.request_timeout_ms != 0) reader->http.requestTimeoutMs = settings.request_timeout_ms;
        if (settings.ca_file != nullptr) reader->http.caFile = settings.ca_file;
        reader->http.insecure = settings.insecure != 0;
        reader->options.http = &reader->http;
        reader->module = std::move(loaded).value();
        reader->reader = std::make_unique<Reader>(*reader->module);
        return reader.release();
    } catch (const std::bad_alloc&) {
        SetMessage(message, "out of memory");
        return nullptr;
    }
}

void riffmeta_reader_close(riffmeta_reader* reader) { delete reader; }

riffmeta_error_kind riffmeta_read_path(riffmeta_reader* reader, const char* path, char** json)
{
    if (reader == nullptr || path == nullptr || json == nullptr) {
        if (json != nullptr) *json = nullptr;
        return RIFFMETA_ERROR_ARGUMENT;
    }
    return Guarded(json, [&] { return Deliver(reader->reader->Read(std::string(path), reader->options), json); });
}

riffmeta_error_kind riffmeta_read_url(riffmeta_reader* reader, const char* url, char** json)
{
    if (reader == nullptr || url == nullptr || json == nullptr) {
        if (json != nullptr) *json = nullptr;
        return RIFFMETA_ERROR_ARGUMENT;
    }
    return Guarded(json, [&] {
        if (!IsUrl(url)) {
            FileResult result;
            result.path = url;
            result.Fail({"not an http:// or https:// URL", HttpFaultKind(HttpFault::Url)});
            return Deliver(result, json);
        }
        return Deliver(reader->reader->Read(url, reader->options), json);
    });
}

riffmeta_error_kind riffmeta_read_io(riffmeta_reader* reader, const char* name, const riffmeta_io* io, char** json)
{
    if (reader == nullptr || io == nullptr || io->read == nullptr || io->seek == nullptr || io->size == nullptr ||
        json == nullptr) {
        if (json != nullptr) *json = nullptr;
        return RIFFMETA_ERROR_ARGUMENT;
    }
    return Guarded(json, [&] {
        reader->callbacks.Use(*io);
        return Deliver(reader->reader->Read(reader->callbacks, name != nullptr ? name : "", reader->options), json);
    });
}

riffmeta_error_kind riffmeta_read_paths(riffmeta_reader* reader, const char* const* paths, size_t count,
                                        char** jsonl, riffmeta_error_kind* kinds)
{
    if (reader == nullptr || jsonl == nullptr || (paths == nullptr && count > 0)) {
        if (jsonl != nullptr) *jsonl = nullptr;
        return RIFFMETA_ERROR_ARGUMENT;
    }
    for (size_t i = 0; i < count; ++i) {
        if (paths[i] == nullptr) {
            *jsonl = nullptr;
            return RIFFMETA_ERROR_ARGUMENT;
        }
    }
    return Guarded(jsonl, [&] {
        riffmeta_error_kind first = RIFFMETA_OK;
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            FileResult result = reader->reader->Read(std::string(paths[i]), reader->options);
            AppendJson(text, result);
            text += '\n';
            riffmeta_error_kind kind = KindOf(result);
            if (kinds != nullptr) kinds[i] = kind;
            if (first == RIFFMETA_OK) first = kind;
        }
        *jsonl = CopyOut(text);
        return *jsonl == nullptr ? RIFFMETA_ERROR_MEMORY : first;
    });
}

void riffmeta_free(void* p) { std::free(p); }

} // extern "C"
