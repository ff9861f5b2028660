/* A host built against the installed riffmeta files only: it loads the module
   by path, reads one file through a HostIo over stdio, collects the
   properties through its SO routines and checks that the expected one came.

   usage: host MODULE FILE NUMBER VALUE
   Prints every property as "NUMBER VALUE"; exits 0 when property NUMBER was
   emitted with VALUE (a text, or a number in decimal) and the module read
   with the buffer size that the host set, 1 otherwise. */
#define _FILE_OFFSET_BITS 64
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <riffmeta/nuvex.h>
#include <riffmeta/riffmeta.h>

/* ---- HostIo over a FILE ----------------------------------------------- */

typedef struct FileIo {
    HostIo ops; /* first, so that a HostIo* is a FileIo* */
    FILE* file;
    uint32_t largestRead; /* the most bytes one Read asked for */
} FileIo;

static int32_t IoClose(HostIo* io) { return fclose(((FileIo*)io)->file) == 0 ? 0 : -1; }

static int32_t IoRead(HostIo* io, uint8_t* buffer, uint32_t count, uint32_t* bytesRead)
{
    FileIo* self = (FileIo*)io;
    FILE* file = self->file;
    if (count > self->largestRead) self->largestRead = count;
    size_t n = fread(buffer, 1, count, file);
    *bytesRead = (uint32_t)n;
    return ferror(file) ? -1 : 0;
}

static int32_t IoWrite(HostIo* io, const uint8_t* buffer, uint32_t count, uint32_t* bytesWritten)
{
    (void)io, (void)buffer, (void)count, (void)bytesWritten;
    return -1;
}

static int32_t IoSeek(HostIo* io, uint16_t origin, uint32_t offset)
{
    FILE* file = ((FileIo*)io)->file;
    switch (origin) {
    case HOST_IO_SEEK_SET: return fseeko(file, (off_t)offset, SEEK_SET) == 0 ? 0 : -1;
    case HOST_IO_SEEK_CUR: return fseeko(file, (off_t)(int32_t)offset, SEEK_CUR) == 0 ? 0 : -1;
    case HOST_IO_SEEK_END: return fseeko(file, (off_t)(int32_t)offset, SEEK_END) == 0 ? 0 : -1;
    default: return -1;
    }
}

static int32_t IoTell(HostIo* io, uint32_t* position)
{
    off_t at = ftello(((FileIo*)io)->file);
    if (at < 0) return -1;
    *position = (uint32_t)at;
    return 0;
}

/* Not 64-bit: any answer but 0 to query 24 keeps the reader on Seek/Tell. */
static int32_t IoGetInfo(HostIo* io, uint32_t query, void* info)
{
    (void)io, (void)query, (void)info;
    return -1;
}

static int32_t IoOpen(HostIo** newIo, uint32_t kind, const void* spec, uint32_t flags)
{
    (void)newIo, (void)kind, (void)spec, (void)flags;
    return -1;
}

static int32_t IoSeek64(HostIo* io, uint16_t origin, int64_t offset)
{
    (void)io, (void)origin, (void)offset;
    return -1;
}

static int32_t IoTell64(HostIo* io, int64_t* position)
{
    (void)io, (void)position;
    return -1;
}

/* ---- SO routines: one property at a time into a line ---------------------- */

typedef struct Collector {
    uint32_t number; /* the open property, 0 when none */
    int numeric;     /* a field tag came inside it */
    char value[256];
    size_t length;
    int found; /* the expected property came */
    uint32_t wantNumber;
    const char* wantValue;
} Collector;

static void Append(Collector* c, char ch)
{
    if (c->length + 1 < sizeof c->value) c->value[c->length++] = ch;
}

static void TextChar(uint16_t code, void* user1, void* user2)
{
    (void)user2;
    Append((Collector*)user1, code < 0x100 ? (char)code : '?');
}

static void TagBegin(uint32_t tagCode, uint32_t tagId, const void* data, void* user1, void* user2)
{
    Collector* c = (Collector*)user1;
    (void)data, (void)user2;
    if (tagCode == SO_TAG_PROPERTY) {
        c->number = tagId;
        c->numeric = 0;
        c->length = 0;
    } else if (tagCode == SO_TAG_FIELD) {
        c->numeric = 1;
    }
}

static void FieldData(uint16_t kind, uintptr_t zero, const void* record, void* user1, void* user2)
{
    Collector* c = (Collector*)user1;
    SoNumberRecord number;
    (void)kind, (void)zero, (void)user2;
    memcpy(&number, record, sizeof number);
    c->length = (size_t)snprintf(c->value, sizeof c->value, "%u", (unsigned)number.value);
}

static void TagEnd(uint32_t tagCode, uint32_t tagId, void* user1, void* user2)
{
    Collector* c = (Collector*)user1;
    (void)user2;
    if (tagCode != SO_TAG_PROPERTY || tagId != c->number) return;
    c->value[c->length] = '\0';
    printf("%u %s\n", (unsigned)c->number, c->value);
    if (c->number == c->wantNumber && strcmp(c->value, c->wantValue) == 0) c->found = 1;
    c->number = 0;
}

/* ---- The document ------------------------------------------------------------ */

static int16_t FileTypeOf(FILE* file)
{
    unsigned char head[12];
    if (fread(head, 1, sizeof head, file) != sizeof head || memcmp(head, "RIFF", 4) != 0) return 0;
    rewind(file);
    if (memcmp(head + 8, "WAVE", 4) == 0) return VW_FILE_ID_WAVE;
    if (memcmp(head + 8, "AVI ", 4) == 0) return VW_FILE_ID_AVI;
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s MODULE FILE NUMBER VALUE\n", argv[0]);
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    VwGetRtnsFn getRtns = (VwGetRtnsFn)dlsym(module, "VwGetRtns");
    if (getRtns == NULL) {
        fprintf(stderr, "no VwGetRtns in %s\n", argv[1]);
        return 1;
    }
    VwRoutine table[VW_TABLE_SLOTS] = {0};
    getRtns(table, VW_INTERFACE_VERSION);

    uint32_t marker = 0;
    if (((VwGetInfoFn)table[VwSlotGetInfo])(&marker, 12) != 1 || marker != VW_INTERFACE_MARKER) {
        fprintf(stderr, "not a riffmeta module: marker 0x%08X\n", (unsigned)marker);
        return 1;
    }

    /* The host's option store, which the module asks through the same
       installed nuvex library: a 1 KB read buffer instead of the default 2. */
    uint32_t bufferKb = 1;
    UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, &bufferKb, sizeof bufferKb);

    FileIo io = {{IoClose, IoRead, IoWrite, IoSeek, IoTell, IoGetInfo, IoOpen, IoSeek64, IoTell64}, NULL, 0};
    io.file = fopen(argv[2], "rb");
    if (io.file == NULL) {
        perror(argv[2]);
        return 1;
    }
    int16_t fileId = FileTypeOf(io.file);

    Collector collector = {0};
    collector.wantNumber = (uint32_t)strtoul(argv[3], NULL, 10);
    collector.wantValue = argv[4];

    FilterProc* proc = ((VwAllocProcFn)table[VwSlotAllocProc])();
    BufStream* stream = NULL;
    ((VwLocalUpFn)table[VwSlotLocalUp])(&io.ops, &stream, proc);
    VwSetSoRtnFn setSoRtn = (VwSetSoRtnFn)table[VwSlotSetSoRtn];
    setSoRtn(SO_ROUTINE_TEXT_CHAR, (SoRoutine)TextChar, proc);
    setSoRtn(SO_ROUTINE_TAG_BEGIN, (SoRoutine)TagBegin, proc);
    setSoRtn(SO_ROUTINE_TAG_END, (SoRoutine)TagEnd, proc);
    setSoRtn(SO_ROUTINE_FIELD_DATA, (SoRoutine)FieldData, proc);
    ((VwSetUserFn)table[VwSlotSetUser])(&collector, NULL, proc);

    FileInfo info = {0};
    VwStatus status = ((VwStreamOpenFn)table[VwSlotStreamOpen])(stream, fileId, NULL, &info, proc);
    printf("open %d \"%s\"\n", status, info.displayName);
    if (status == VW_OK) ((VwStreamSectionFn)table[VwSlotStreamSection])(NULL, proc);
    ((VwStreamCloseFn)table[VwSlotStreamClose])(NULL, proc);

    HostIo* back = NULL;
    ((VwLocalDownFn)table[VwSlotLocalDown])(stream, &back);
    ((VwFreeProcFn)table[VwSlotFreeProc])(proc);
    back->Close(back);
    dlclose(module);

    if (io.largestRead != bufferKb * 1024u) {
        fprintf(stderr, "the module read %u bytes at a time, not the %u KB of option 112\n", (unsigned)io.largestRead,
                (unsigned)bufferKb);
        return 1;
    }
    if (!collector.found) {
        fprintf(stderr, "property %s = \"%s\" not found\n", argv[3], argv[4]);
        return 1;
    }
    return 0;
}
