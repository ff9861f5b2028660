// Test controls of the process-heap stand-in: count what the heap hands out
// and takes back, and make a chosen allocation fail as on exhausted memory.
#ifndef RIFFMETA_PROCESS_HEAP_CONTROL_H
#define RIFFMETA_PROCESS_HEAP_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ProcessHeapCounts {
    uint64_t allocations; /* successful HeapAlloc calls */
    uint64_t releases;    /* HeapFree calls that released a block */
    uint64_t failures;    /* HeapAlloc calls made to fail */
} ProcessHeapCounts;

/* The counts since the process started. */
ProcessHeapCounts ProcessHeapGetCounts(void);

/* Makes the n-th HeapAlloc call from now (1 = the next one) return null,
   once; 0 disarms. Counts all threads' calls. */
void ProcessHeapFailAt(uint64_t n);

/* Makes every HeapAlloc call from the n-th one on return null; 0 disarms. */
void ProcessHeapFailFrom(uint64_t n);

#ifdef __cplusplus
}
#endif

#endif
