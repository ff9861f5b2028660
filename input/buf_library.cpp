// The reader's library routines that no entry point calls: the 64-bit seek,
// the close, the one-call HostIo wrappers and the opener of a related file.
// Kept for hosts and later filters; the tests hold them to their contracts.
#include "input/buf_library.h"

// Turns a 64-bit offset and origin into an absolute target for BufSeekTo, then adds a close,
// status-folding wrappers and an opener for a second reader. BufSeek64 works on the reader's
// logical position. The BufIo wrappers act on the host object alone and leave the buffer's
// bookkeeping as it was.
int16_t BufSeek64(BufStream* stream, int64_t offset, uint16_t origin)
{
    HostIo* io = stream->io;
    bool use64 = BufHasSeek64(io);
    int64_t target = offset;
    if (origin == HOST_IO_SEEK_CUR) {
        // Counts from the logical position, not the host's, which usually stands past the buffered
        // bytes. With bufferPos 2048, length 2048 and remaining 2000 the position is 2096, so
        // offset -96 gives 2000, before the buffer.
        target = BufTell64(stream) + offset;
    } else if (origin == HOST_IO_SEEK_END) {
        if (use64) {
            // This moves the host's object even if the target proves to be buffered; BufRefill
            // compares positions and brings it back.
            if (io->Seek64(io, HOST_IO_SEEK_END, offset) != 0) return -1;
            target = 0;
            if (io->Tell64(io, &target) != 0) return -1;
        } else {
            if (io->Seek(io, HOST_IO_SEEK_END, static_cast<uint32_t>(offset)) != 0) return -1;
            uint32_t position = 0;
            if (io->Tell(io, &position) != 0) return -1;
            target = position;
        }
    }
    return BufSeekTo(stream, target, use64);
}

int16_t BufClose(BufStream* stream)
{
    // The record is gone after this call, so the HostIo has to come from the return value.
    HostIo* io = BufDestroy(stream);
    return io->Close(io) == 0 ? 0 : -1;
}

int16_t BufIoRead(HostIo* io, uint8_t* buffer, uint32_t count, uint32_t* bytesRead)
{
    return io->Read(io, buffer, count, bytesRead) == 0 ? 0 : -1;
}

int16_t BufIoSeek(HostIo* io, uint16_t origin, uint32_t offset) { return io->Seek(io, origin, offset) == 0 ? 0 : -1; }

int16_t BufIoTell(HostIo* io, uint32_t* position) { return io->Tell(io, position) == 0 ? 0 : -1; }

int16_t BufIoSeek64(HostIo* io, uint16_t origin, int64_t offset)
{
    return io->Seek64(io, origin, offset) == 0 ? 0 : -1;
}

int16_t BufIoTell64(HostIo* io, int64_t* position) { return io->Tell64(io, position) == 0 ? 0 : -1; }

BufStream* BufOpenRelated(BufStream* stream, const char* name)
{
    HostIo* reference = stream->io;
    HostIo* opened = nullptr;
    if (reference->Open(&opened, HOST_IO_OPEN_PATH, name, HOST_IO_OPEN_FLAGS) != 0 || opened == nullptr) {
        const char* bareName = name;
        // "a/b:c.avi" leaves "c.avi"; a name without separators stays whole.
        for (const char* p = name; *p != '\0'; ++p)
            if (*p == '\\' || *p == '/' || *p == ':') bareName = p + 1;
        HostIoRelativeName relative = {reference, bareName};
        opened = nullptr;
        if (reference->Open(&opened, HOST_IO_OPEN_RELATIVE, &relative, HOST_IO_OPEN_FLAGS) != 0 || opened == nullptr)
            return nullptr;
    }
    BufStream* reader = BufCreate(opened);
    // A failed BufCreate does not close the HostIo, so it would leak here.
    if (reader == nullptr) opened->Close(opened);
    return reader;
}
