/* SPDX-License-Identifier: MIT */
/* riffmeta: a stream filter module that reads the metadata of RIFF WAVE and
   AVI files for a document-processing host.

   This header is the whole interface: the entry points, the records the host
   fills or receives, and the codes that travel between them. The host loads
   the module, calls VwGetRtns once, and then drives each document so:

     1. VwAllocProc                       a zero-filled FilterProc
     2. VwLocalUp(io, &stream, proc)      wraps the HostIo in a reader and
                                          resets every SO routine to a no-op
     3. VwSetSoRtn(...) for each routine  after step 2, which overwrites them
        VwSetUser(user1, user2, proc)     passed back with every SO call
     4. VwStreamOpen(stream, fileId, 0, &fileInfo, proc)
     5. VwStreamSection(0, proc)          emits every property, the first time
        VwStreamRead(0, proc)             emits one SoBreak per call
     6. VwStreamClose(0, proc)            steps 4 to 6 may repeat
     7. VwLocalDown(stream, &io)          frees the reader, hands the io back
     8. VwFreeProc(proc)

   Ownership: the host owns its HostIo, FileInfo, table and SO routines. The
   filter allocates the FilterProc (freed by VwFreeProc) and the reader
   (freed by VwLocalDown) from the process heap.

   Threads: every entry point runs on the caller's thread and takes no lock;
   the module has no writable global state. Different FilterProcs may be used
   on different threads at once; calls on one FilterProc and its reader must
   not overlap.

   Calling convention: every entry point and function type here, and every
   routine the host hands the filter (HostIo operations, SO routines), is
   VW_CALL: cdecl on 32-bit Windows, whatever the host compiler's default
   (calling_convention.h). */
#ifndef RIFFMETA_H
#define RIFFMETA_H

#include <stdint.h>

#include "calling_convention.h"
#include "host_io.h"
#include "so_routines.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#if defined(RIFFMETA_BUILDING_MODULE)
#define VW_ENTRY /* the DLL exports by name what its module-definition file lists */
#else
#define VW_ENTRY __declspec(dllimport)
#endif
#elif defined(RIFFMETA_BUILDING_MODULE)
#define VW_ENTRY __attribute__((visibility("default")))
#else
#define VW_ENTRY
#endif

/* Status of an entry point, signed 16-bit. */
typedef int16_t VwStatus;
#define VW_OK 0                   /* success */
#define VW_IO_FAILED (-1)         /* a call of the host's IO object failed */
#define VW_UNKNOWN_FILE_TYPE (-2) /* the file type is not one the filter reads */

/* Host file-type identifiers that the filter reads. */
#define VW_FILE_ID_WAVE 1700 /* shown as "Windows Sound" */
#define VW_FILE_ID_AVI 1701  /* shown as "Windows Video" */

/* The kind that VwStreamOpen reports for both file types. */
#define VW_FILE_KIND 9u

/* The interface marker that VwGetInfo answers to query 12. */
#define VW_INTERFACE_MARKER 0x52464D31u /* "RFM1" */

/* The interface version a host of this header passes to VwGetRtns. */
#define VW_INTERFACE_VERSION 30u

/* The per-document block. Opaque: the host holds it from VwAllocProc to
   VwFreeProc and passes it last to every entry point that works on a
   document. */
typedef struct FilterProc FilterProc;

/* The buffered reader over one HostIo. Opaque: the host holds it from
   VwLocalUp to VwLocalDown and passes it to VwStreamOpen. */
typedef struct BufStream BufStream;

/* The host's record that VwStreamOpen fills. */
typedef struct FileInfo {
    uint32_t kind;        /* written: VW_FILE_KIND */
    uint32_t charSet;     /* written: SO_CHARSET_DEFAULT */
    uint32_t hostField;   /* never written: keeps what the host put there */
    char displayName[16]; /* written for a known type: "Windows Sound" or
                             "Windows Video" with its zero byte, 14 bytes at
                             most; nothing past it */
} FileInfo;

/* ---- The versioned table of entry points ------------------------------ */

/* An entry point's address in the table; cast it back to its type below. */
typedef void(VW_CALL* VwRoutine)(void);

#define VW_TABLE_SLOTS 36
/* Slots of the table, and the versions that write them. A slot that the
   host's version does not reach keeps what the host put there. */
enum {
    VwSlotStreamOpen = 0, /* version 1 or more */
    VwSlotStreamSection = 1,
    VwSlotStreamRead = 2,
    VwSlotStreamTell = 3,
    VwSlotStreamSeek = 4,
    VwSlotGetInfo = 5,
    VwSlotGetData = 6,
    VwSlotSetData = 7,
    VwSlotLocalUp = 8,
    VwSlotLocalDown = 9,
    VwSlotAllocProc = 10,
    VwSlotFreeProc = 11,
    VwSlotSetUser = 12,
    VwSlotSetSoRtn = 13,
    VwSlotStreamClose = 14,
    VwSlotStreamReadRecord = 17,
    VwSlotDoSpecial = 18, /* version 19 or more */
    /* The slots written null, each range from the version given. */
    VwSlotNullFirst = 15, /* 15 and 16: version 1 or more */
    VwSlotNullLast = 16,
    VwSlotNull23First = 19, /* 19 to 22: version 23 or more */
    VwSlotNull23Last = 22,
    VwSlotNull30First = 23, /* 23 to 33: version 30 or more */
    VwSlotNull30Last = 33,
    VwSlotAlwaysNullFirst = 34, /* 34 and 35: always, version 0 included */
    VwSlotAlwaysNullLast = 35
};

/* Fills `table` (VW_TABLE_SLOTS entries) for the host's interface `version`.
   Version 0 writes only slots 34 and 35. */
VW_ENTRY void VW_CALL VwGetRtns(VwRoutine* table, uint16_t version);
typedef void(VW_CALL* VwGetRtnsFn)(VwRoutine* table, uint16_t version);

/* ---- Information queries ------------------------------------------------ */

/* The queries of VwGetInfo. The host defines what the fixed answers mean;
   the filter answers the values given. */
enum {
    VW_INFO_FIXED_1 = 1,         /* 8, 16-bit */
    VW_INFO_FIXED_2 = 2,         /* 24, 16-bit */
    VW_INFO_FIXED_3 = 3,         /* 24, 16-bit */
    VW_INFO_FIXED_4 = 4,         /* 400, 16-bit */
    VW_INFO_FIXED_5 = 5,         /* 440, 16-bit */
    VW_INFO_FILE_TYPE_COUNT = 6, /* 2, the number of file types, 16-bit */
    VW_INFO_FILE_TYPE_IDS = 7,   /* VW_FILE_ID_WAVE, VW_FILE_ID_AVI: two 16-bit values */
    VW_INFO_BUILD_DATE = 8,      /* "Mmm dd yyyy": 12 bytes with the zero */
    VW_INFO_BUILD_TIME = 9,      /* "hh:mm:ss": 9 bytes with the zero */
    VW_INFO_FIXED_10 = 10,       /* 0, 16-bit */
    VW_INFO_FIXED_11 = 11,       /* 0, 16-bit */
    VW_INFO_MARKER = 12,         /* VW_INTERFACE_MARKER, 32-bit */
    VW_INFO_FIXED_13 = 13,       /* 0, 32-bit */
    VW_INFO_LAST = 13            /* the highest query answered */
};

/* Writes the answer to `query` at the start of `buffer` and returns 1, or
   returns 0 and writes nothing for a query outside 1 to VW_INFO_LAST. Needs
   no FilterProc. */
VW_ENTRY int32_t VW_CALL VwGetInfo(void* buffer, uint16_t query);
typedef int32_t(VW_CALL* VwGetInfoFn)(void* buffer, uint16_t query);

/* ---- The per-document block ---------------------------------------------- */

/* A new, zero-filled FilterProc, or null when memory is exhausted. Its SO
   routines may not be called until VwLocalUp has reset them. */
VW_ENTRY FilterProc* VW_CALL VwAllocProc(void);
typedef FilterProc*(VW_CALL* VwAllocProcFn)(void);

/* Releases `proc`. Neither the reader nor the HostIo is touched. */
VW_ENTRY void VW_CALL VwFreeProc(FilterProc* proc);
typedef void(VW_CALL* VwFreeProcFn)(FilterProc* proc);

/* Stores the two user values that every SO routine call passes last.
   They are never read or interpreted; both are 0 until set. */
VW_ENTRY void VW_CALL VwSetUser(void* user1, void* user2, FilterProc* proc);
typedef void(VW_CALL* VwSetUserFn)(void* user1, void* user2, FilterProc* proc);

/* Size of the resumable state of VwGetData and VwSetData. */
#define VW_STATE_BYTES 8

/* Copies the VW_STATE_BYTES bytes of the resumable state into `data`. */
VW_ENTRY void VW_CALL VwGetData(void* data, FilterProc* proc);
typedef void(VW_CALL* VwGetDataFn)(void* data, FilterProc* proc);

/* Restores a state that VwGetData gave; any 8 bytes are accepted. A state
   saved before the first VwStreamSection makes the next one walk again. */
VW_ENTRY void VW_CALL VwSetData(const void* data, FilterProc* proc);
typedef void(VW_CALL* VwSetDataFn)(const void* data, FilterProc* proc);

/* Installs `routine` as SO routine `id` (1 to SO_ROUTINE_MAX but
   SO_ROUTINE_NO_ENTRY_FIRST to SO_ROUTINE_NO_ENTRY_LAST; other numbers are
   ignored). A null routine installs the no-op routine. */
VW_ENTRY void VW_CALL VwSetSoRtn(SoRoutineId id, SoRoutine routine, FilterProc* proc);
typedef void(VW_CALL* VwSetSoRtnFn)(SoRoutineId id, SoRoutine routine, FilterProc* proc);

/* ---- Local setup and teardown ----------------------------------------- */

/* Creates a reader over `io`, stores it (or null when memory is exhausted)
   in `*streamOut`, and resets every SO routine of `proc` to the no-op
   routine, in both cases. The reader's buffer size is the host's global
   option 112, in KB (2 KB when the option is unset or unusable). */
VW_ENTRY void VW_CALL VwLocalUp(HostIo* io, BufStream** streamOut, FilterProc* proc);
typedef void(VW_CALL* VwLocalUpFn)(HostIo* io, BufStream** streamOut, FilterProc* proc);

/* Releases `stream` (not null) and stores the HostIo it wrapped in
   `*ioOut`, unclosed; no operation of the HostIo is called. */
VW_ENTRY void VW_CALL VwLocalDown(BufStream* stream, HostIo** ioOut);
typedef void(VW_CALL* VwLocalDownFn)(BufStream* stream, HostIo** ioOut);

/* ---- Open, section, read and close ----------------------------------- */

/* Binds `stream` (from VwLocalUp, not null) to `proc`, finds the file's
   length and fills `fileInfo`. `fileId` is VW_FILE_ID_WAVE or VW_FILE_ID_AVI;
   `ignored` is not read. Returns VW_OK; VW_IO_FAILED when a HostIo call
   failed while finding the length (the file is bound and fileInfo filled all
   the same); VW_UNKNOWN_FILE_TYPE for another file type (no display name is
   written). Reads no file data. */
VW_ENTRY VwStatus VW_CALL VwStreamOpen(BufStream* stream, int16_t fileId, void* ignored, FileInfo* fileInfo,
                                       FilterProc* proc);
typedef VwStatus(VW_CALL* VwStreamOpenFn)(BufStream* stream, int16_t fileId, void* ignored, FileInfo* fileInfo,
                                          FilterProc* proc);

/* Opens the document's one section: SoSectionKind(SO_SECTION_KIND, 0, 0) and
   SoCharSet(SO_CHARSET_DEFAULT); the first time after an open, then every
   property of the file in file order. Always VW_OK. */
VW_ENTRY VwStatus VW_CALL VwStreamSection(void* ignored, FilterProc* proc);
typedef VwStatus(VW_CALL* VwStreamSectionFn)(void* ignored, FilterProc* proc);

/* Emits one SoBreak(SO_BREAK_KIND, 0). Always VW_OK. */
VW_ENTRY VwStatus VW_CALL VwStreamRead(void* ignored, FilterProc* proc);
typedef VwStatus(VW_CALL* VwStreamReadFn)(void* ignored, FilterProc* proc);

/* Unbinds the file; SO routines and user values stay. Always VW_OK. */
VW_ENTRY VwStatus VW_CALL VwStreamClose(void* ignored, FilterProc* proc);
typedef VwStatus(VW_CALL* VwStreamCloseFn)(void* ignored, FilterProc* proc);

/* ---- Stubs: the host's interface has them; they read no argument ------ */

VW_ENTRY VwStatus VW_CALL VwStreamSeek(void* ignored, FilterProc* proc); /* VW_OK */
typedef VwStatus(VW_CALL* VwStreamSeekFn)(void* ignored, FilterProc* proc);
VW_ENTRY VwStatus VW_CALL VwStreamTell(void* ignored, FilterProc* proc); /* VW_OK */
typedef VwStatus(VW_CALL* VwStreamTellFn)(void* ignored, FilterProc* proc);
VW_ENTRY VwStatus VW_CALL VwDoSpecial(void* ignored, FilterProc* proc); /* VW_OK */
typedef VwStatus(VW_CALL* VwDoSpecialFn)(void* ignored, FilterProc* proc);
VW_ENTRY void VW_CALL VwStreamReadRecord(void* ignored, FilterProc* proc);
typedef void(VW_CALL* VwStreamReadRecordFn)(void* ignored, FilterProc* proc);
VW_ENTRY void VW_CALL VwGetSectionData(void* ignored, FilterProc* proc);
typedef void(VW_CALL* VwGetSectionDataFn)(void* ignored, FilterProc* proc);
VW_ENTRY void VW_CALL VwSetSectionData(void* ignored, FilterProc* proc);
typedef void(VW_CALL* VwSetSectionDataFn)(void* ignored, FilterProc* proc);

/* The spellings of version 0.1 (see so_routines.h). */
#ifndef RIFFMETA_NO_OLD_NAMES
#define FileIdWave VW_FILE_ID_WAVE
#define FileIdAvi VW_FILE_ID_AVI
#endif

#ifdef __cplusplus
}
#endif

#endif
