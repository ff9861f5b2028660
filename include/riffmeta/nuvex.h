/* SPDX-License-Identifier: MIT */
/* The host's utility library (file "nuvex"): the global option store that the
   host fills and its filters ask. This is a stand-in for hosts that do not
   bring their own; a host that defines UTGetGlobalOption itself, or loads its
   own nuvex first, is the one the filter asks. */
#ifndef RIFFMETA_NUVEX_H
#define RIFFMETA_NUVEX_H

#include <stdint.h>

#include "calling_convention.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(NUVEX_BUILDING)
#define NUVEX_API __declspec(dllexport)
#elif defined(_WIN32)
#define NUVEX_API __declspec(dllimport)
#else
#define NUVEX_API
#endif

/* Option numbers that the filter asks, each once for every reader it makes. */
#define NUVEX_OPTION_READ_BUFFER_KB 112u /* 32-bit read-buffer size, in KB */
/* 32-bit value: non-zero asks the filter for properties beyond its base set,
   numbered from SO_PROPERTY_EXTENDED_FIRST (so_routines.h). Unset, 0 or
   unreadable: the filter makes exactly the calls it makes without it. */
#define NUVEX_OPTION_EXTENDED_PROPERTIES 113u

/* Copies the value of `option` into `value`, whose size in bytes `*size`
   gives. On success returns 0 and sets `*size` to the bytes written. Returns
   non-zero, with `value` untouched, when the option is not set or the buffer
   is too small; then `*size` holds the size the value needs (0 if unset).
   Thread-safe. */
NUVEX_API int32_t VW_CALL UTGetGlobalOption(uint32_t option, void* value, uint32_t* size);

/* Sets `option` to the `size` bytes at `value` (at most 64), replacing any
   earlier value; a null `value` or a `size` of 0 clears it. Returns 0, or
   non-zero when the value is too large. Thread-safe. */
NUVEX_API int32_t VW_CALL UTSetGlobalOption(uint32_t option, const void* value, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
