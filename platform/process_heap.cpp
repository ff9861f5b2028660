// Stand-in for the operating system's process heap, over the C allocator.
// Unlike the filter module it may keep process-wide state: it is the platform,
// and its counters and fault switch are what tests use to reach null paths.
#include "process_heap.h"
#include "process_heap_control.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#define PROCHEAP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<uint64_t> allocationCalls{0};
std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> releases{0};
std::atomic<uint64_t> failures{0};
// Call numbers (counted in allocationCalls) at which allocation fails: once
// at failOnce, and always from failFrom on. 0 means off.
std::atomic<uint64_t> failOnce{0};
std::atomic<uint64_t> failFrom{0};

char heapToken; // The heap's handle: any stable, non-null address.

} // namespace

PROCHEAP_EXPORT void* GetProcessHeap(void) { return &heapToken; }

PROCHEAP_EXPORT void* HeapAlloc(void* heap, uint32_t flags, size_t bytes)
{
    if (heap != &heapToken) return nullptr;
    uint64_t call = allocationCalls.fetch_add(1) + 1;
    uint64_t once = failOnce.load();
    uint64_t from = failFrom.load();
    if ((once != 0 && call == once) || (from != 0 && call >= from)) {
        failures.fetch_add(1);
        return nullptr;
    }
    // A zero-byte request still yields a distinct block, as the system heap does.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) return nullptr;
    if (flags & RIFFMETA_HEAP_ZERO_MEMORY) std::memset(block, 0, bytes);
    allocations.fetch_add(1);
    return block;
}

PROCHEAP_EXPORT int HeapFree(void* heap, uint32_t flags, void* block)
{
    (void)flags;
    if (heap != &heapToken) return 0;
    if (block == nullptr) return 1;
    std::free(block);
    releases.fetch_add(1);
    return 1;
}

PROCHEAP_EXPORT ProcessHeapCounts ProcessHeapGetCounts(void)
{
    return ProcessHeapCounts{allocations.load(), releases.load(), failures.load()};
}

PROCHEAP_EXPORT void ProcessHeapFailAt(uint64_t n) { failOnce.store(n == 0 ? 0 : allocationCalls.load() + n); }

PROCHEAP_EXPORT void ProcessHeapFailFrom(uint64_t n) { failFrom.store(n == 0 ? 0 : allocationCalls.load() + n); }
