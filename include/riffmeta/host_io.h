/* SPDX-License-Identifier: MIT */
/* HostIo: the host's IO object, through which the filter reads a document.

   The host owns the object throughout. The filter holds a pointer to it,
   calls each operation through it and passes that same pointer first (all but
   Open). A host extends the record by embedding it as the first member of its
   own. Every operation returns 0 for success and anything else for failure.
   All calls come on the thread that called the filter's entry point. */
#ifndef RIFFMETA_HOST_IO_H
#define RIFFMETA_HOST_IO_H

#include <stdint.h>

#include "calling_convention.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HostIo HostIo;

/* Seek origins. */
#define HOST_IO_SEEK_SET 0 /* from the start of the file */
#define HOST_IO_SEEK_CUR 1 /* from the current position (never used by the filter) */
#define HOST_IO_SEEK_END 2 /* from the end of the file */

/* GetInfo query asked before each buffer refill: answering 0 means the object
   has 64-bit positions, so the reader uses Tell64 and Seek64. */
#define HOST_IO_QUERY_64BIT 24u

/* Open kinds, for the reader routines that open a second file. */
#define HOST_IO_OPEN_PATH 1u     /* spec: a NUL-terminated 8-bit file name */
#define HOST_IO_OPEN_RELATIVE 9u /* spec: HostIoRelativeName */
#define HOST_IO_OPEN_FLAGS 1u    /* the only flags value the filter passes */

/* Spec of HOST_IO_OPEN_RELATIVE: a file beside an open one. */
typedef struct HostIoRelativeName {
    HostIo* reference; /* the object whose file the name is relative to */
    const char* name;  /* a bare file name, NUL-terminated */
} HostIoRelativeName;

/* Releases the object. Called only by BufClose, which nothing in the filter
   calls. */
typedef int32_t(VW_CALL* HostIoCloseFn)(HostIo* io);
/* Reads up to `count` bytes from the object's position into `buffer` and
   stores the number read in `*bytesRead`. Fewer bytes than asked are
   accepted; 0 bytes means end of file; a non-zero result counts as 0 bytes. */
typedef int32_t(VW_CALL* HostIoReadFn)(HostIo* io, uint8_t* buffer, uint32_t count, uint32_t* bytesRead);
/* Writes; the filter never calls it. */
typedef int32_t(VW_CALL* HostIoWriteFn)(HostIo* io, const uint8_t* buffer, uint32_t count, uint32_t* bytesWritten);
/* Moves the position. With HOST_IO_SEEK_SET, `offset` is an absolute unsigned
   position (files up to 4 GiB); with the other origins it is taken as signed.
   The filter uses SET on refills and seeks, and END with 0 at open. */
typedef int32_t(VW_CALL* HostIoSeekFn)(HostIo* io, uint16_t origin, uint32_t offset);
/* Stores the absolute position, unsigned 32-bit, in `*position` (which the
   caller has set to 0). A host whose file is larger than 4 GiB decides what it
   reports there. */
typedef int32_t(VW_CALL* HostIoTellFn)(HostIo* io, uint32_t* position);
/* Answers a query; the filter asks only HOST_IO_QUERY_64BIT, passes a null
   `info` and reads nothing back. */
typedef int32_t(VW_CALL* HostIoGetInfoFn)(HostIo* io, uint32_t query, void* info);
/* Opens a new object: `*newIo` receives it, `kind` and `spec` name the file
   (HOST_IO_OPEN_PATH or HOST_IO_OPEN_RELATIVE), `flags` is HOST_IO_OPEN_FLAGS. */
typedef int32_t(VW_CALL* HostIoOpenFn)(HostIo** newIo, uint32_t kind, const void* spec, uint32_t flags);
/* 64-bit Seek; the filter uses HOST_IO_SEEK_SET, and HOST_IO_SEEK_END with 0
   (then Tell64) only under option 113, for an RF64 or BW64 data chunk that
   reaches past a file length of 2^32 - 1 as Tell stored it. */
typedef int32_t(VW_CALL* HostIoSeek64Fn)(HostIo* io, uint16_t origin, int64_t offset);
/* 64-bit Tell into `*position`, which the caller has set to 0. */
typedef int32_t(VW_CALL* HostIoTell64Fn)(HostIo* io, int64_t* position);

/* The nine operations, in slot order. */
struct HostIo {
    HostIoCloseFn Close;
    HostIoReadFn Read;
    HostIoWriteFn Write;
    HostIoSeekFn Seek;
    HostIoTellFn Tell;
    HostIoGetInfoFn GetInfo;
    HostIoOpenFn Open;
    HostIoSeek64Fn Seek64;
    HostIoTell64Fn Tell64;
};

#ifdef __cplusplus
}
#endif

#endif
