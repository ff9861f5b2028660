// The process heap as the module sees it: one heap per process, blocks taken
// and given back by handle. On Windows these are the system's own routines;
// elsewhere a stand-in library (libprocheap) provides them.
#ifndef RIFFMETA_PROCESS_HEAP_H
#define RIFFMETA_PROCESS_HEAP_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
/* Only the heap's part of the system headers, and no min/max macros. */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#define RIFFMETA_HEAP_ZERO_MEMORY HEAP_ZERO_MEMORY
#else

#ifdef __cplusplus
extern "C" {
#endif

/* Asks HeapAlloc for a block whose bytes are all zero. */
#define RIFFMETA_HEAP_ZERO_MEMORY 0x00000008u

/* The process's heap; never null. */
void* GetProcessHeap(void);

/* A block of `bytes` bytes from `heap`, zero-filled when `flags` holds
   RIFFMETA_HEAP_ZERO_MEMORY; null when memory is exhausted. */
void* HeapAlloc(void* heap, uint32_t flags, size_t bytes);

/* Gives `block` back to `heap`; non-zero on success. A null block is
   accepted and released nothing. */
int HeapFree(void* heap, uint32_t flags, void* block);

#ifdef __cplusplus
}
#endif

#endif /* _WIN32 */
#endif
