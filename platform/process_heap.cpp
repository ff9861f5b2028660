// Stand-in for the operating system's process heap, over the C allocator.
// Unlike the filter module it may keep process-wide state: it is the platform,
// and its counters and fault switch are what tests use to reach null paths.
#include "platform/process_heap.h"
#include "platform/process_heap_control.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#define PROCHEAP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The counts, spread over cache lines by thread: one line that every
// reader's thread wrote on each allocation and release made the heap the
// busiest shared memory of a many-threaded host. Threads that share a shard
// (or a thread that uses two) cost only speed: every count is atomic.
constexpr unsigned kShards = 64;

struct alignas(64) Shard {
    std::atomic<uint64_t> allocations{0};
    std::atomic<uint64_t> releases{0};
    std::atomic<uint64_t> failures{0};
};

Shard shards[kShards];

// The shard of the calling thread, by where its stack is: threads' stacks lie
// a stack's size apart (8 MiB by default), so neighbouring threads take
// neighbouring shards. Thread-local storage would do the same through a call
// to the dynamic linker on every allocation.
Shard& ThisThreadsShard()
{
    auto stack = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return shards[(stack >> 23) % kShards];
}

void CountOne(std::atomic<uint64_t>& counter) { counter.fetch_add(1, std::memory_order_relaxed); }

// The fault switch. Calls are numbered only while it is armed: a failure is
// placed relative to the calls made after arming, so the calls before it
// need no shared number.
struct alignas(64) FaultSwitch {
    std::atomic<bool> armed{false};
    std::atomic<uint64_t> calls{0}; // HeapAlloc calls made while armed
    // Call numbers (in `calls`) at which allocation fails: once at `once`,
    // and always from `from` on. 0 means off.
    std::atomic<uint64_t> once{0};
    std::atomic<uint64_t> from{0};
};

FaultSwitch faults;

bool FailThisCall()
{
    if (!faults.armed.load(std::memory_order_acquire)) return false;
    uint64_t call = faults.calls.fetch_add(1) + 1;
    uint64_t once = faults.once.load();
    uint64_t from = faults.from.load();
    return (once != 0 && call == once) || (from != 0 && call >= from);
}

void Arm(std::atomic<uint64_t>& at, uint64_t n)
{
    at.store(n == 0 ? 0 : faults.calls.load() + n);
    faults.armed.store(faults.once.load() != 0 || faults.from.load() != 0, std::memory_order_release);
}

char heapToken; // The heap's handle: any stable, non-null address.

} // namespace

PROCHEAP_EXPORT void* GetProcessHeap(void) { return &heapToken; }

PROCHEAP_EXPORT void* HeapAlloc(void* heap, uint32_t flags, size_t bytes)
{
    if (heap != &heapToken) return nullptr;
    if (FailThisCall()) {
        CountOne(ThisThreadsShard().failures);
        return nullptr;
    }
    // A zero-byte request still yields a distinct block, as the system heap does.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) return nullptr;
    if (flags & RIFFMETA_HEAP_ZERO_MEMORY) std::memset(block, 0, bytes);
    CountOne(ThisThreadsShard().allocations);
    return block;
}

PROCHEAP_EXPORT int HeapFree(void* heap, uint32_t flags, void* block)
{
    (void)flags;
    if (heap != &heapToken) return 0;
    if (block == nullptr) return 1;
    std::free(block);
    CountOne(ThisThreadsShard().releases);
    return 1;
}

PROCHEAP_EXPORT ProcessHeapCounts ProcessHeapGetCounts(void)
{
    ProcessHeapCounts counts{0, 0, 0};
    for (const Shard& shard : shards) {
        counts.allocations += shard.allocations.load(std::memory_order_relaxed);
        counts.releases += shard.releases.load(std::memory_order_relaxed);
        counts.failures += shard.failures.load(std::memory_order_relaxed);
    }
    return counts;
}

PROCHEAP_EXPORT void ProcessHeapFailAt(uint64_t n) { Arm(faults.once, n); }

PROCHEAP_EXPORT void ProcessHeapFailFrom(uint64_t n) { Arm(faults.from, n); }
