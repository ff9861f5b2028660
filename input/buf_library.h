// The reader's library routines that no entry point calls: for a host or a
// later filter that needs 64-bit seeks, a close through the reader, single
// HostIo calls with one failure value, or a second file beside the first.
#ifndef RIFFMETA_BUF_LIBRARY_H
#define RIFFMETA_BUF_LIBRARY_H

#include <stdint.h>

#include "input/buf_stream.h"

// As BufSeek with 64-bit positions, using Seek64 and Tell64 when the HostIo
// has them (GetInfo query 24 answers 0).
int16_t BufSeek64(BufStream* stream, int64_t offset, uint16_t origin);

// Releases `stream` like BufDestroy, then closes its HostIo. Returns 0, or -1
// when Close failed.
int16_t BufClose(BufStream* stream);

// Single HostIo calls with any failure turned into -1.
int16_t BufIoRead(HostIo* io, uint8_t* buffer, uint32_t count, uint32_t* bytesRead);
int16_t BufIoSeek(HostIo* io, uint16_t origin, uint32_t offset);
int16_t BufIoTell(HostIo* io, uint32_t* position);
int16_t BufIoSeek64(HostIo* io, uint16_t origin, int64_t offset);
int16_t BufIoTell64(HostIo* io, int64_t* position);

// Opens the file `name` through the stream's HostIo and puts it under a new
// reader: first by the whole name, then by its last component relative to
// the stream's file. Null when neither opens or memory is exhausted.
BufStream* BufOpenRelated(BufStream* stream, const char* name);

#endif
