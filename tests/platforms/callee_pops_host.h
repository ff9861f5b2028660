/* A host compiled with callee-pops as its default calling convention; see
   callee_pops_host.c. Its one routine is declared cdecl in so many words,
   so that the test program reaches it whatever the headers say. */
#ifndef RIFFMETA_TESTS_CALLEE_POPS_HOST_H
#define RIFFMETA_TESTS_CALLEE_POPS_HOST_H

#include <stdint.h>

#include <riffmeta/riffmeta.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CalleePopsResult {
    VwStatus openStatus;
    uint32_t numbers[8]; /* the values of the numeric properties, in order */
    uint32_t numberCount;
    char texts[256];   /* "number:text;" for each text property, bytes as given */
    uint32_t charSets; /* SoCharSet calls */
    uint32_t breaks;   /* SoBreak calls */
    uint32_t ioCalls;  /* calls of the IO object's operations */
} CalleePopsResult;

/* Reads `file` through the module whose table `table` is, with an IO object
   over its bytes (64-bit positions when `use64`), every SO routine the filter
   calls installed, and one VwStreamRead. Returns 0, or -1 when the module
   gave no FilterProc or no reader. */
int __cdecl CalleePopsHostRead(const VwRoutine* table, const uint8_t* file, uint32_t size, int use64,
                               CalleePopsResult* result);

#ifdef __cplusplus
}
#endif

#endif
