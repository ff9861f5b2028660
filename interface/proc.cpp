// The per-document block: allocation, release, user values and the 8-byte
// resumable state (sectionPending, then fieldCounter, in machine order).
#include <string.h>

#include "common/filter_proc.h"
#include "platform/process_heap.h"

// Creates and releases the per-document block and copies its two resumable fields to and from flat
// bytes. VwGetData and VwSetData must keep the same offsets, or saved state comes back in the
// wrong fields.
static_assert(VW_STATE_BYTES == sizeof(uint32_t) * 2, "state is sectionPending and fieldCounter");

FilterProc* VwAllocProc(void)
{
    auto* proc = static_cast<FilterProc*>(HeapAlloc(GetProcessHeap(), RIFFMETA_HEAP_ZERO_MEMORY, sizeof(FilterProc)));
    // VwFreeProc releases through this pointer, and skips the release when it is null.
    if (proc != nullptr) proc->self = proc;
    return proc;
}

void VwFreeProc(FilterProc* proc)
{
    if (proc->self != nullptr) HeapFree(GetProcessHeap(), 0, proc->self);
}

void VwSetUser(void* user1, void* user2, FilterProc* proc)
{
    proc->userData1 = user1;
    proc->userData2 = user2;
}

void VwGetData(void* data, FilterProc* proc)
{
    auto* bytes = static_cast<uint8_t*>(data);
    // Copied bytewise because the host's buffer need not be aligned.
    memcpy(bytes, &proc->sectionPending, sizeof proc->sectionPending);
    memcpy(bytes + sizeof proc->sectionPending, &proc->fieldCounter, sizeof proc->fieldCounter);
}

void VwSetData(const void* data, FilterProc* proc)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A restored 0 makes VwStreamSection skip ParseRiff.
    memcpy(&proc->sectionPending, bytes, sizeof proc->sectionPending);
    memcpy(&proc->fieldCounter, bytes + sizeof proc->sectionPending, sizeof proc->fieldCounter);
}
