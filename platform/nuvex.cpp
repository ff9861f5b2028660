// The option store of the stand-in utility library: a small map under a
// mutex, since hosts set options while worker threads create readers. A
// filter asks its options once per document, from many threads at once: each
// thread keeps the last answer it got for each of a few options, valid while
// no option has changed since, so that asking again writes no memory that the
// threads share.
#include <riffmeta/nuvex.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#if defined(_WIN32)
#define NUVEX_EXPORT extern "C" __declspec(dllexport)
#else
#define NUVEX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

constexpr uint32_t kMaxValueBytes = 64;

struct OptionStore {
    std::mutex lock;
    std::map<uint32_t, std::vector<unsigned char>> values;
};

OptionStore& Store()
{
    static OptionStore store;
    return store;
}

// Raised under the store's lock by every change; on a line of its own, which
// the readers only read.
alignas(64) std::atomic<uint64_t> storeVersion{1};

// One thread's last answer: `option`'s value as the store held it at `version`.
struct LastAnswer {
    uint64_t version = 0; // 0: none yet
    uint32_t option = 0;
    bool set = false;
    uint32_t size = 0;
    unsigned char bytes[kMaxValueBytes];
};

// One answer for each option number modulo 4: the options a filter asks
// for every document (the module's two are consecutive) keep their own.
constexpr uint32_t kKeptAnswers = 4;
thread_local LastAnswer lastAnswers[kKeptAnswers];

// Brings `last` up to the store's present value of `option`. Out of line, so
// that the common path, an answer already kept, saves no registers for it.
__attribute__((noinline)) LastAnswer* Refresh(LastAnswer& last, uint32_t option)
{
    OptionStore& store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    auto stored = store.values.find(option);
    last.option = option;
    last.set = stored != store.values.end();
    last.size = last.set ? static_cast<uint32_t>(stored->second.size()) : 0;
    if (last.set) std::memcpy(last.bytes, stored->second.data(), last.size);
    last.version = storeVersion.load(std::memory_order_relaxed);
    return &last;
}

} // namespace

NUVEX_EXPORT int32_t UTGetGlobalOption(uint32_t option, void* value, uint32_t* size)
{
    if (size == nullptr) return -1;
    LastAnswer* last = &lastAnswers[option % kKeptAnswers];
    if (last->version != storeVersion.load(std::memory_order_acquire) || last->option != option)
        last = Refresh(*last, option);
    if (!last->set) {
        *size = 0;
        return -1;
    }
    if (value == nullptr || *size < last->size) {
        *size = last->size;
        return -1;
    }
    std::memcpy(value, last->bytes, last->size);
    *size = last->size;
    return 0;
}

NUVEX_EXPORT int32_t UTSetGlobalOption(uint32_t option, const void* value, uint32_t size)
{
    if (size > kMaxValueBytes) return -1;
    OptionStore& store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    storeVersion.fetch_add(1, std::memory_order_release);
    if (value == nullptr || size == 0) {
        store.values.erase(option);
        return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(value);
    store.values[option].assign(bytes, bytes + size);
    return 0;
}
