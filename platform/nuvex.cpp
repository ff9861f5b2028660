// The option store of the stand-in utility library: a small map under a
// mutex, since hosts set options while worker threads create readers.
#include <riffmeta/nuvex.h>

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

} // namespace

NUVEX_EXPORT int32_t UTGetGlobalOption(uint32_t option, void* value, uint32_t* size)
{
    if (size == nullptr) return -1;
    OptionStore& store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    auto found = store.values.find(option);
    if (found == store.values.end()) {
        *size = 0;
        return -1;
    }
    const auto& bytes = found->second;
    if (value == nullptr || *size < bytes.size()) {
        *size = static_cast<uint32_t>(bytes.size());
        return -1;
    }
    std::memcpy(value, bytes.data(), bytes.size());
    *size = static_cast<uint32_t>(bytes.size());
    return 0;
}

NUVEX_EXPORT int32_t UTSetGlobalOption(uint32_t option, const void* value, uint32_t size)
{
    if (size > kMaxValueBytes) return -1;
    OptionStore& store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    if (value == nullptr || size == 0) {
        store.values.erase(option);
        return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(value);
    store.values[option].assign(bytes, bytes + size);
    return 0;
}
