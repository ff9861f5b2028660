// The C interface of the host library (riffmeta_host.h): a thin layer over
// the tool's own Module, Reader and JSON serializer. Nothing here reads a
// file or writes JSON in a way of its own, and no exception leaves it.
#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <riffmeta/riffmeta_host.h>

#include "callback_io.h"
#include "http_io.h"
#include "module.h"
#include "json.h"
#include "property_names.h"
#include "reader.h"
#include "s3_config.h"
#include "walk.h"

using namespace riffmeta::host;

// What a handle names (ReaderTable below): a caller's riffmeta_reader* is
// never the address of one.
struct riffmeta_reader {
    std::unique_ptr<Module> module;
    std::unique_ptr<Reader> reader; // must go before `module`
    CallbackSource callbacks;       // riffmeta_read_io's documents
    HttpSettings http;
    S3Settings s3;
    ReadOptions options; // points to `http` and `s3`
};

namespace {

// Readers are handed out as handles, not addresses, so that a misused one
// (used after its close, closed twice, used on two threads at once) is
// found and refused without touching freed memory, as SQLite's misuse
// checks do. A handle names a slot of a table whose memory is never freed,
// and the slot's generation when the reader was opened: a close raises the
// generation, so the old handle no longer matches even after the slot holds
// a newer reader. Each call takes the slot from idle to busy with one
// compare-and-swap and gives it back with one store; a call that finds it
// busy, closed or unknown gets RIFFMETA_ERROR_ARGUMENT. A close that finds
// it busy leaves the close to the call in progress, which ends it.
class ReaderTable {
public:
    // Slot 0 is never used: no handle is NULL.
    static constexpr unsigned kSlotBits = 20; // up to 1 Mi readers open at once
    static constexpr size_t kChunkSlots = 256;

    enum State : uint64_t { kFree = 0, kIdle = 1, kBusy = 2, kClosing = 3 };
    struct Slot {
        std::atomic<uint64_t> word{1 << 2 | kFree}; // generation << 2 | state
        riffmeta_reader* body = nullptr;            // set while idle or busy
    };

    // The handle of `body` in a free slot, or null when the table is full.
    riffmeta_reader* Add(std::unique_ptr<riffmeta_reader> body)
    {
        std::lock_guard<std::mutex> lock(lock_);
        size_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            if (made_ + 1 == size_t{1} << kSlotBits) return nullptr;
            index = ++made_;
            std::atomic<Slot*>& chunk = chunks_[index / kChunkSlots];
            if (chunk.load(std::memory_order_relaxed) == nullptr)
                chunk.store(new Slot[kChunkSlots], std::memory_order_release); // kept for ever: see above
        }
        Slot& slot = *At(index);
        const uint64_t generation = slot.word.load(std::memory_order_relaxed) >> 2;
        slot.body = body.release();
        slot.word.store(generation << 2 | kIdle, std::memory_order_release);
        return reinterpret_cast<riffmeta_reader*>(static_cast<uintptr_t>(generation) << kSlotBits | index);
    }

    // The reader that `handle` names, taken for one call; null when the
    // handle is closed, unknown, or in a call on another thread.
    riffmeta_reader* Take(riffmeta_reader* handle, Slot*& slot, uint64_t& generation)
    {
        slot = Find(handle, generation);
        if (slot == nullptr) return nullptr;
        uint64_t idle = generation << 2 | kIdle;
        if (!slot->word.compare_exchange_strong(idle, generation << 2 | kBusy, std::memory_order_acquire))
            return nullptr;
        return slot->body;
    }

    // Ends the call that Take began, and the reader when it was closed meanwhile.
    void Give(Slot& slot, size_t index, uint64_t generation)
    {
        uint64_t busy = generation << 2 | kBusy;
        if (!slot.word.compare_exchange_strong(busy, generation << 2 | kIdle, std::memory_order_release))
            Destroy(slot, index, generation); // a close came while busy: it is this call's to finish
    }

    // Closes the reader that `handle` names; nothing for a handle that is
    // closed already or unknown.
    void Close(riffmeta_reader* handle)
    {
        uint64_t generation = 0;
        Slot* slot = Find(handle, generation);
        if (slot == nullptr) return;
        uint64_t word = slot->word.load(std::memory_order_relaxed);
        for (;;) {
            const uint64_t state = word & 3;
            if (word >> 2 != generation || (state != kIdle && state != kBusy)) return;
            if (slot->word.compare_exchange_weak(word, generation << 2 | kClosing, std::memory_order_acquire)) break;
        }
        if ((word & 3) == kIdle) Destroy(*slot, Index(handle), generation);
    }

    static size_t Index(riffmeta_reader* handle)
    {
        return reinterpret_cast<uintptr_t>(handle) & ((uintptr_t{1} << kSlotBits) - 1);
    }

private:
    Slot* At(size_t index) const
    {
        Slot* chunk = chunks_[index / kChunkSlots].load(std::memory_order_acquire);
        return chunk == nullptr ? nullptr : chunk + index % kChunkSlots;
    }
    Slot* Find(riffmeta_reader* handle, uint64_t& generation) const
    {
        const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
        generation = value >> kSlotBits;
        const size_t index = Index(handle);
        if (generation == 0 || index == 0) return nullptr;
        return At(index);
    }
    void Destroy(Slot& slot, size_t index, uint64_t generation)
    {
        delete slot.body;
        slot.body = nullptr;
        // The next generation; past the handle's bits it starts again at 1.
        uint64_t next = generation + 1;
        if (next >> (sizeof(uintptr_t) * 8 - kSlotBits) != 0) next = 1;
        std::lock_guard<std::mutex> lock(lock_);
        slot.word.store(next << 2 | kFree, std::memory_order_release);
        free_.push_back(index);
    }

    std::atomic<Slot*> chunks_[(size_t{1} << kSlotBits) / kChunkSlots] = {};
    std::mutex lock_; // over free_, made_ and the making of chunks
    std::vector<size_t> free_;
    size_t made_ = 0;
};

// Never destroyed: a handle may be closed from a static destructor of the
// caller's, after ours would have run.
ReaderTable& Readers()
{
    static ReaderTable* table = new ReaderTable;
    return *table;
}

// One call's hold on a reader: null (RIFFMETA_ERROR_ARGUMENT) for a handle
// that is closed, unknown or busy on another thread.
class Lease {
public:
    explicit Lease(riffmeta_reader* handle) : reader_(Readers().Take(handle, slot_, generation_)), handle_(handle) {}
    ~Lease()
    {
        if (reader_ != nullptr) Readers().Give(*slot_, ReaderTable::Index(handle_), generation_);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    explicit operator bool() const { return reader_ != nullptr; }
    riffmeta_reader* get() const { return reader_; }

private:
    ReaderTable::Slot* slot_ = nullptr;
    uint64_t generation_ = 0;
    riffmeta_reader* reader_;
    riffmeta_reader* handle_;
};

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

riffmeta_error_kind KindOf(const FileResult& result)
{
    if (result.ok()) return RIFFMETA_OK;
    // The forms (empty, short, rf64, ...) share one number; the JSON says which.
    return result.errorKind.number();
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
    looked = gLibraryFolder.string();
    return Module::FindIn({&gLibraryFolder, 1}).value_or(std::string());
}

// The property table as the C interface gives it, made once from
// kPropertyNames. Names and sources are literals, and field names strings
// that live as long as the process: NUL-terminated.
const std::array<riffmeta_property_info, std::size(kPropertyNames)> kPropertyInfo = [] {
    std::array<riffmeta_property_info, std::size(kPropertyNames)> info{};
    for (size_t i = 0; i < info.size(); ++i) {
        const PropertyNameRow& row = kPropertyNames[i];
        info[i] = {row.number,
                   row.name.data(),
                   row.value == PropertyValue::kInteger,
                   row.stream,
                   row.source.data(),
                   row.value == PropertyValue::kDecimal,
                   FieldName(row).data()};
    }
    return info;
}();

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
    riffmeta_error_kind kind = KindOf(result);
    try {
        AppendJson(text, result);
    } catch (const std::bad_alloc&) { // the file fails, with its object
        std::string().swap(text);
        AppendJson(text, OutOfMemoryResult(result)); // a second failure is Guarded's
        kind = RIFFMETA_ERROR_MEMORY;
    }
    *json = CopyOut(text);
    if (*json == nullptr) return RIFFMETA_ERROR_MEMORY;
    return kind;
}

} // namespace

extern "C" {

const char* riffmeta_error_kind_name(int kind)
{
    std::string_view name = ErrorKindNameOfNumber(kind);
    return name.empty() ? nullptr : name.data(); // literals: NUL-terminated
}

int riffmeta_host_api_version(void) { return RIFFMETA_HOST_API_VERSION; }

size_t riffmeta_property_count(void) { return kPropertyInfo.size(); }

const riffmeta_property_info* riffmeta_property_at(size_t index)
{
    return index < kPropertyInfo.size() ? &kPropertyInfo[index] : nullptr;
}

const char* riffmeta_property_name(uint32_t number)
{
    std::string_view name = PropertyName(number);
    return name.empty() ? nullptr : name.data();
}

namespace {

HttpSettings HttpSettingsOf(const riffmeta_options& settings)
{
    HttpSettings http;
    if (settings.request_timeout_ms != 0) http.requestTimeoutMs = settings.request_timeout_ms;
    if (settings.ca_file != nullptr) http.caFile = settings.ca_file;
    http.insecure = settings.insecure != 0;
    if (settings.max_time_ms != 0) http.maxFileMs = settings.max_time_ms;
    http.sameHost = settings.same_host != 0;
    if (settings.forward_budget_mib != 0) http.forwardBudgetBytes = uint64_t{settings.forward_budget_mib} << 20;
    return http;
}

S3Settings S3SettingsOf(const riffmeta_options& settings)
{
    S3Settings s3;
    if (settings.s3_endpoint != nullptr) s3.endpoint = settings.s3_endpoint;
    if (settings.s3_region != nullptr) s3.region = settings.s3_region;
    s3.addressing = settings.s3_addressing == 1   ? S3Settings::Addressing::Path
                    : settings.s3_addressing == 2 ? S3Settings::Addressing::Virtual
                                                  : S3Settings::Addressing::Auto;
    s3.unsignedRequests = settings.s3_unsigned != 0;
    if (settings.s3_page_keys != 0) s3.listPageKeys = std::min<uint32_t>(settings.s3_page_keys, 1000);
    return s3;
}

} // namespace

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
        if (settings.forward_budget_mib > HttpSettings::kMaxForwardBudgetMib) {
            SetMessage(message, "forward_budget_mib must be from 1 to " +
                                    std::to_string(HttpSettings::kMaxForwardBudgetMib) + " (0: 64)");
            return nullptr;
        }
        std::string path;
        if (module_path != nullptr) {
            path = module_path;
        } else {
            std::string looked;
            path = ModuleBesideLibrary(looked);
            if (path.empty()) {
                SetMessage(message, std::string("cannot find ") + kModuleFileNames[0] + " or " + kModuleFileNames[1] + " in " + looked +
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
        if (!SetExtendedProperties(settings.base_properties == 0)) {
            SetMessage(message, "the option store refused option 113");
            return nullptr;
        }
        auto reader = std::make_unique<riffmeta_reader>();
        reader->http = HttpSettingsOf(settings);
        reader->s3 = S3SettingsOf(settings);
        reader->options.http = &reader->http;
        reader->options.s3 = &reader->s3;
        reader->module = std::move(loaded).value();
        reader->reader = std::make_unique<Reader>(*reader->module);
        riffmeta_reader* handle = Readers().Add(std::move(reader));
        if (handle == nullptr) SetMessage(message, "too many readers open at once");
        return handle;
    } catch (const std::bad_alloc&) {
        SetMessage(message, "out of memory");
        return nullptr;
    }
}

void riffmeta_reader_close(riffmeta_reader* handle) { Readers().Close(handle); }

riffmeta_error_kind riffmeta_read_path(riffmeta_reader* handle, const char* path, char** json)
{
    Lease lease(handle);
    riffmeta_reader* reader = lease.get();
    if (reader == nullptr || path == nullptr || json == nullptr) {
        if (json != nullptr) *json = nullptr;
        return RIFFMETA_ERROR_ARGUMENT;
    }
    return Guarded(json, [&] { return Deliver(reader->reader->Read(std::string(path), reader->options), json); });
}

riffmeta_error_kind riffmeta_read_url(riffmeta_reader* handle, const char* url, char** json)
{
    Lease lease(handle);
    riffmeta_reader* reader = lease.get();
    if (reader == nullptr || url == nullptr || json == nullptr) {
        if (json != nullptr) *json = nullptr;
        return RIFFMETA_ERROR_ARGUMENT;
    }
    return Guarded(json, [&] {
        if (!IsUrl(url)) {
            FileResult result;
            result.path = url;
            result.Fail({NotAUrlReason(), HttpFaultKind(HttpFault::Url)});
            return Deliver(result, json);
        }
        return Deliver(reader->reader->Read(url, reader->options), json);
    });
}

const char* riffmeta_url_prefix(size_t index)
{
    // The table's prefixes are string literals: NUL-terminated and static.
    for (const LocationKind& kind : LocationKinds()) {
        if (!kind.url) continue;
        if (index < kind.prefixes.size()) return kind.prefixes[index].data();
        index -= kind.prefixes.size();
    }
    return nullptr;
}

riffmeta_error_kind riffmeta_read_io(riffmeta_reader* handle, const char* name, const riffmeta_io* io, char** json)
{
    Lease lease(handle);
    riffmeta_reader* reader = lease.get();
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

riffmeta_error_kind riffmeta_read_paths(riffmeta_reader* handle, const char* const* paths, size_t count, char** jsonl,
                                        riffmeta_error_kind* kinds)
{
    Lease lease(handle);
    riffmeta_reader* reader = lease.get();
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
            const size_t at = text.size();
            try {
                AppendJson(text, result);
            } catch (const std::bad_alloc&) { // that file fails, not the others
                text.resize(at);
                result = OutOfMemoryResult(result);
                AppendJson(text, result);
            }
            text += '\n';
            riffmeta_error_kind kind = KindOf(result);
            if (kinds != nullptr) kinds[i] = kind;
            if (first == RIFFMETA_OK) first = kind;
        }
        *jsonl = CopyOut(text);
        return *jsonl == nullptr ? RIFFMETA_ERROR_MEMORY : first;
    });
}

struct riffmeta_walk {
    // What the walk's source settings point at, kept as long as it.
    riffmeta::host::HttpSettings http;
    riffmeta::host::S3Settings s3;
    std::unique_ptr<riffmeta::host::LocationWalk> walk;
    std::string path;
};

riffmeta_walk* riffmeta_walk_open_options(const char* folder, int follow_symlinks, const riffmeta_options* options)
{
    if (folder == nullptr) return nullptr;
    try {
        riffmeta_options settings{};
        if (options != nullptr) std::memcpy(&settings, options, std::min<size_t>(options->size, sizeof settings));
        auto walk = std::make_unique<riffmeta_walk>();
        walk->http = HttpSettingsOf(settings);
        walk->s3 = S3SettingsOf(settings);
        // A folder's TreeWalk, or a bucket prefix's listing.
        walk->walk = riffmeta::host::WalkOf(folder, follow_symlinks != 0, {.http = &walk->http, .s3 = &walk->s3});
        return walk.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

riffmeta_walk* riffmeta_walk_open(const char* folder, int follow_symlinks)
{
    return riffmeta_walk_open_options(folder, follow_symlinks, nullptr);
}

int riffmeta_walk_next(riffmeta_walk* walk, const char** path, char** json)
{
    if (path != nullptr) *path = nullptr;
    if (json != nullptr) *json = nullptr;
    if (walk == nullptr || path == nullptr || json == nullptr) return -RIFFMETA_ERROR_ARGUMENT;
    try {
        std::optional<Error> failure;
        if (!walk->walk->Next(walk->path, failure)) return 0;
        if (failure) {
            FileResult result;
            result.path = walk->path;
            result.Fail(std::move(*failure));
            std::string text;
            AppendJson(text, result);
            *json = CopyOut(text);
            if (*json == nullptr) return -RIFFMETA_ERROR_MEMORY;
        }
        *path = walk->path.c_str();
        return 1;
    } catch (const std::bad_alloc&) {
        return -RIFFMETA_ERROR_MEMORY;
    }
}

void riffmeta_walk_close(riffmeta_walk* walk) { delete walk; }

void riffmeta_free(void* p) { std::free(p); }

} // extern "C"
