/* A host compiled with callee-pops as its default calling convention (gcc's
   -mrtd, what MSVC's /Gz gives): every routine it declares without a
   convention would be stdcall. It reads a document through riffmeta.dll
   with an IO object and SO routines of its own, declared through the public
   headers only. The stack balances across each call only if the headers
   give every routine that crosses between host and filter its convention. */
#include "callee_pops_host.h"

#include <string.h>

/* The position may lie past size, because SeekTo accepts such targets; IoRead then finds nothing
   left. The result pointer lets each operation count itself where the caller can see it. */
typedef struct BytesIo {
    HostIo ops; /* first, so a HostIo* is a BytesIo* */
    const uint8_t* bytes;
    uint32_t size;
    uint32_t position;
    int use64;
    CalleePopsResult* result;
} BytesIo;

/* Counts a call each time it is used, so an operation goes through it once and keeps the pointer
   if it needs the object again. */
static BytesIo* Of(HostIo* io)
{
    BytesIo* self = (BytesIo*)io;
    self->result->ioCalls++;
    return self;
}

static int32_t VW_CALL IoClose(HostIo* io)
{
    Of(io);
    return 0;
}

/* A short read is a success: with size 10 and position 8, a count of 4 copies 2 bytes, sets
   bytesRead to 2 and returns 0. At the end it gives 0 bytes, also with status 0. */
static int32_t VW_CALL IoRead(HostIo* io, uint8_t* buffer, uint32_t count, uint32_t* bytesRead)
{
    BytesIo* self = Of(io);
    /* The comparison comes first because the subtraction is unsigned: with the position past the
       end it would wrap to a huge count. */
    uint32_t left = self->position < self->size ? self->size - self->position : 0;
    uint32_t n = count < left ? count : left;
    memcpy(buffer, self->bytes + self->position, n);
    self->position += n;
    *bytesRead = n;
    return 0;
}

static int32_t VW_CALL IoWrite(HostIo* io, const uint8_t* buffer, uint32_t count, uint32_t* bytesWritten)
{
    (void)buffer;
    (void)count;
    (void)bytesWritten;
    Of(io);
    return -1;
}

/* Shared by the 32-bit and 64-bit seeks. A target below zero or above 0xFFFFFFFF is refused and
   leaves the position as it was; one past the end is accepted. */
static int32_t SeekTo(BytesIo* self, uint16_t origin, int64_t offset)
{
    /* Any origin other than SET and END counts from the current position. */
    int64_t base = origin == HOST_IO_SEEK_SET ? 0 : origin == HOST_IO_SEEK_END ? (int64_t)self->size : self->position;
    int64_t target = base + offset;
    if (target < 0 || target > 0xFFFFFFFF) return -1;
    self->position = (uint32_t)target;
    return 0;
}

static int32_t VW_CALL IoSeek(HostIo* io, uint16_t origin, uint32_t offset)
{
    BytesIo* self = Of(io);
    /* From the start the offset is unsigned, so it reaches the whole 32-bit range. From elsewhere
       it is signed: 0xFFFFFFFE from the end is -2, which for a size of 100 lands at 98. */
    return SeekTo(self, origin, origin == HOST_IO_SEEK_SET ? (int64_t)offset : (int64_t)(int32_t)offset);
}

static int32_t VW_CALL IoTell(HostIo* io, uint32_t* position)
{
    *position = Of(io)->position;
    return 0;
}

static int32_t VW_CALL IoGetInfo(HostIo* io, uint32_t query, void* info)
{
    (void)info;
    /* Only the 64-bit query can succeed, and only when the caller asked for it. The && stops
       early, so other queries do not add to ioCalls. */
    return query == HOST_IO_QUERY_64BIT && Of(io)->use64 ? 0 : -1;
}

/* No existing IO object is passed in, so this refusal cannot be counted in ioCalls. */
static int32_t VW_CALL IoOpen(HostIo** newIo, uint32_t kind, const void* spec, uint32_t flags)
{
    (void)newIo;
    (void)kind;
    (void)spec;
    (void)flags;
    return -1;
}

static int32_t VW_CALL IoSeek64(HostIo* io, uint16_t origin, int64_t offset) { return SeekTo(Of(io), origin, offset); }

static int32_t VW_CALL IoTell64(HostIo* io, int64_t* position)
{
    *position = Of(io)->position;
    return 0;
}

/* ---- SO routines: user1 is the result, user2 the open property's number -- */

static void Append(CalleePopsResult* result, const char* text, size_t length)
{
    /* The end is found by strlen, so an appended zero byte does not lengthen the text and the next
       append overwrites it: H, 0, i, 0 is kept as "Hi". */
    size_t used = strlen(result->texts);
    /* Keeps one byte for the terminator and drops a piece whole rather than cutting it. With 250
       of the 256 bytes used, 5 more fit and 6 do not. */
    if (used + length >= sizeof result->texts) return;
    memcpy(result->texts + used, text, length);
    result->texts[used + length] = '\0';
}

static void VW_CALL TextChar(uint16_t code, void* user1, void* user2)
{
    /* Only the low byte of the code is kept. */
    char byte = (char)code;
    (void)user2;
    Append((CalleePopsResult*)user1, &byte, 1);
}

static void VW_CALL FillChar(uint16_t code, void* user1, void* user2)
{
    (void)code;
    (void)user1;
    (void)user2;
}

static void VW_CALL Break(uint16_t kind, uintptr_t zero, void* user1, void* user2)
{
    (void)kind;
    (void)zero;
    (void)user2;
    ((CalleePopsResult*)user1)->breaks++;
}

static void VW_CALL SectionKind(uint32_t kind, uintptr_t zero1, uintptr_t zero2, void* user1, void* user2)
{
    (void)kind;
    (void)zero1;
    (void)zero2;
    (void)user1;
    (void)user2;
}

/* Writes the "number:" prefix for numeric properties too. Their values go to FieldData and not
   into texts, so such a property reads "224:;". */
static void VW_CALL TagBegin(uint32_t tagCode, uint32_t tagId, const void* data, void* user1, void* user2)
{
    char number[16];
    size_t length = 0;
    (void)data;
    (void)user2;
    if (tagCode != SO_TAG_PROPERTY) return;
    /* Digits come out lowest first, 224 as 4, 2, 2, and the next loop turns them round. The length
       test makes 0 give one digit. The largest uint32_t has 10 digits, so with the colon 11 of the
       16 chars are used. */
    for (uint32_t rest = tagId; length == 0 || rest != 0; rest /= 10) number[length++] = (char)('0' + rest % 10);
    for (size_t i = 0; i < length / 2; ++i) {
        char swap = number[i];
        number[i] = number[length - 1 - i];
        number[length - 1 - i] = swap;
    }
    number[length++] = ':';
    Append((CalleePopsResult*)user1, number, length);
}

static void VW_CALL TagEnd(uint32_t tagCode, uint32_t tagId, void* user1, void* user2)
{
    (void)tagId;
    (void)user2;
    if (tagCode == SO_TAG_PROPERTY) Append((CalleePopsResult*)user1, ";", 1);
}

static void VW_CALL FieldLink(uint32_t kind, uintptr_t zero, uint32_t fieldNumber, void* user1, void* user2)
{
    (void)kind;
    (void)zero;
    (void)fieldNumber;
    (void)user1;
    (void)user2;
}

/* The record arrives untyped and is copied into a local before use. Values beyond the eighth are
   dropped, so numberCount never exceeds the array. */
static void VW_CALL FieldData(uint16_t kind, uintptr_t zero, const void* record, void* user1, void* user2)
{
    CalleePopsResult* result = (CalleePopsResult*)user1;
    SoNumberRecord number;
    (void)kind;
    (void)zero;
    (void)user2;
    memcpy(&number, record, sizeof number);
    if (result->numberCount < sizeof result->numbers / sizeof result->numbers[0])
        result->numbers[result->numberCount++] = number.value;
}

static void VW_CALL CharSet(uint32_t charSet, void* user1, void* user2)
{
    (void)charSet;
    (void)user2;
    ((CalleePopsResult*)user1)->charSets++;
}

/* Each routine through a pointer of its type, with no cast: a routine whose
   convention differs from its type's does not compile (-Werror). */
static const SoTextCharFn kTextChar = TextChar;
static const SoFillCharFn kFillChar = FillChar;
static const SoBreakFn kBreak = Break;
static const SoSectionKindFn kSectionKind = SectionKind;
static const SoTagBeginFn kTagBegin = TagBegin;
static const SoTagEndFn kTagEnd = TagEnd;
static const SoFieldLinkFn kFieldLink = FieldLink;
static const SoFieldDataFn kFieldData = FieldData;
static const SoCharSetFn kCharSet = CharSet;

/* Runs one document from allocation to release. The routines and the user pointer are set before
   the document is opened, since the callbacks write through user1 without checking it. */
int __cdecl CalleePopsHostRead(const VwRoutine* table, const uint8_t* file, uint32_t size, int use64,
                               CalleePopsResult* result)
{
    /* The table's entries share one type, so the compiler cannot check these casts: each slot must
       be paired with its own function type. */
    VwAllocProcFn allocProc = (VwAllocProcFn)table[VwSlotAllocProc];
    VwFreeProcFn freeProc = (VwFreeProcFn)table[VwSlotFreeProc];
    VwLocalUpFn localUp = (VwLocalUpFn)table[VwSlotLocalUp];
    VwLocalDownFn localDown = (VwLocalDownFn)table[VwSlotLocalDown];
    VwSetSoRtnFn setSoRtn = (VwSetSoRtnFn)table[VwSlotSetSoRtn];
    VwSetUserFn setUser = (VwSetUserFn)table[VwSlotSetUser];
    VwStreamOpenFn streamOpen = (VwStreamOpenFn)table[VwSlotStreamOpen];
    VwStreamSectionFn streamSection = (VwStreamSectionFn)table[VwSlotStreamSection];
    VwStreamReadFn streamRead = (VwStreamReadFn)table[VwSlotStreamRead];
    VwStreamCloseFn streamClose = (VwStreamCloseFn)table[VwSlotStreamClose];
    const struct {
        SoRoutineId id;
        SoRoutine routine;
    } kRoutines[] = {
        {SO_ROUTINE_TEXT_CHAR, (SoRoutine)kTextChar},   {SO_ROUTINE_FILL_CHAR, (SoRoutine)kFillChar},
        {SO_ROUTINE_BREAK, (SoRoutine)kBreak},          {SO_ROUTINE_SECTION_KIND, (SoRoutine)kSectionKind},
        {SO_ROUTINE_TAG_BEGIN, (SoRoutine)kTagBegin},   {SO_ROUTINE_TAG_END, (SoRoutine)kTagEnd},
        {SO_ROUTINE_FIELD_LINK, (SoRoutine)kFieldLink}, {SO_ROUTINE_FIELD_DATA, (SoRoutine)kFieldData},
        {SO_ROUTINE_CHAR_SET, (SoRoutine)kCharSet},
    };
    /* Filled by position, so the order must match the members of HostIo. The object lives in this
       stack frame and has to stay there until localDown has run. */
    BytesIo io = {{IoClose, IoRead, IoWrite, IoSeek, IoTell, IoGetInfo, IoOpen, IoSeek64, IoTell64},
                  file,
                  size,
                  0,
                  use64,
                  result};
    FileInfo info;
    BufStream* stream = NULL;
    HostIo* back = NULL;
    FilterProc* proc;

    /* The caller may pass an uninitialised result. Append needs texts to start as an empty string,
       and the counters are only ever incremented. */
    memset(result, 0, sizeof *result);
    proc = allocProc();
    if (proc == NULL) return -1;
    localUp(&io.ops, &stream, proc);
    /* Failure shows as a stream that is still NULL. There is then no reader to take down, but the
       FilterProc must still be freed. */
    if (stream == NULL) {
        freeProc(proc);
        return -1;
    }
    for (size_t i = 0; i < sizeof kRoutines / sizeof kRoutines[0]; ++i)
        setSoRtn(kRoutines[i].id, kRoutines[i].routine, proc);
    setUser(result, NULL, proc);
    memset(&info, 0, sizeof info);
    /* Only this status is kept. The section, read and close calls follow whatever it is, and
       theirs are ignored. */
    result->openStatus = streamOpen(stream, VW_FILE_ID_WAVE, NULL, &info, proc);
    streamSection(NULL, proc);
    streamRead(NULL, proc);
    streamClose(NULL, proc);
    /* The reader goes down before the FilterProc is freed, and hands back the IO object it was
       made over. */
    localDown(stream, &back);
    freeProc(proc);
    /* The result is also -1 when the pointer handed back is not the one given to localUp. */
    return back == &io.ops ? 0 : -1;
}
