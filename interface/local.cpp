// Wrapping the host's IO object in a reader, and handing it back.
#include "common/filter_proc.h"
#include "input/buf_stream.h"
#include "output/so_table.h"

void VwLocalUp(HostIo* io, BufStream** streamOut, FilterProc* proc)
{
    *streamOut = BufCreate(io);
    SoTableReset(proc); // also when the reader could not be created
}

void VwLocalDown(BufStream* stream, HostIo** ioOut) { *ioOut = BufDestroy(stream); }
