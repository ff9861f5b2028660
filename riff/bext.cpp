// The Broadcast Wave chunk's fields and the iXML chunk's text. Each value is
// emitted as the file stores it (texts as their bytes, numbers as read);
// what follows from them (loudness in decimals, a time of day from the time
// reference) is the host's to derive.
#include "riff/bext.h"

#include "output/emit.h"

namespace {

// A fixed-size text field of the chunk: its data offset and size.
struct BroadcastText {
    uint32_t offset;
    uint32_t size;
    uint32_t propertyNumber;
};

// The published Broadcast Wave layout, in file order.
constexpr BroadcastText kBroadcastTexts[] = {
    {0, 256, SO_PROPERTY_DESCRIPTION},           {256, 32, SO_PROPERTY_ORIGINATOR},
    {288, 32, SO_PROPERTY_ORIGINATOR_REFERENCE}, {320, 10, SO_PROPERTY_ORIGINATION_DATE},
    {330, 8, SO_PROPERTY_ORIGINATION_TIME},
};
constexpr uint32_t kTimeReferenceOffset = 338; // low 32 bits, then high 32 bits
constexpr uint32_t kVersionOffset = 346;
constexpr uint32_t kUmidOffset = 348;
constexpr uint32_t kUmidSize = 64;
constexpr uint32_t kLoudnessOffset = 412; // five 16-bit values; reserved bytes follow
constexpr uint32_t kCodingHistoryOffset = 602;
constexpr uint32_t kLoudnessProperties[] = {
    SO_PROPERTY_LOUDNESS_VALUE,         SO_PROPERTY_LOUDNESS_RANGE,          SO_PROPERTY_MAX_TRUE_PEAK_LEVEL,
    SO_PROPERTY_MAX_MOMENTARY_LOUDNESS, SO_PROPERTY_MAX_SHORT_TERM_LOUDNESS,
};

static_assert(kBroadcastTexts[4].offset + kBroadcastTexts[4].size == kTimeReferenceOffset &&
                  kTimeReferenceOffset + 8 == kVersionOffset && kUmidOffset + kUmidSize == kLoudnessOffset,
              "the fields lie end to end");

// The bytes of the field at `offset`, of `size` bytes, that lie inside a
// chunk of `dataSize` bytes: a text cut by the chunk's end keeps what is
// inside it.
constexpr uint32_t FieldBytesInChunk(uint32_t offset, uint32_t size, uint32_t dataSize)
{
    if (offset >= dataSize) return 0;
    return dataSize - offset < size ? dataSize - offset : size;
}

// Moves the reader to the field at data offset `offset` of the chunk whose
// data starts at `start`. The field lies inside the chunk, whose end is
// below 2^32, so the sum does not wrap.
bool SeekToField(uint32_t start, uint32_t offset, BufStream* stream)
{
    return BufSeek(stream, start + offset, HOST_IO_SEEK_SET) == 0;
}

// Emits the text of the field at the reader's position, `fieldBytes` of
// which lie inside the chunk, up to its first zero byte. An empty field is
// not emitted. When the form or the file ended first (or a Read failed)
// before a zero byte, PutTextCut counts the field's bytes not read.
void PutFieldText(uint32_t propertyNumber, uint32_t fieldBytes, uint32_t listEnd, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    uint32_t readable = BytesInsideList(fieldBytes, listEnd, proc);
    PropertyTag tag;
    bool open = false;
    bool ended = false; // at a zero byte
    uint32_t sent = 0;
    while (sent < readable) {
        int16_t byte = BufGetByte(stream);
        if (byte == kBufEndOfFile) break;
        if (byte == 0) {
            ended = true;
            break;
        }
        if (!open) {
            PutTextBegin(&tag, propertyNumber, proc);
            open = true;
        }
        PutTextChar(static_cast<uint16_t>(byte), proc);
        ++sent;
    }
    if (!open) return;
    PutTextEnd(&tag, proc);
    if (!ended) PutTextCut(fieldBytes - sent, proc);
}

// The UMID at the reader's position, which the file holds, as hex digits:
// its bytes are binary, and a zero byte cannot be sent as a character. Read
// whole first, so that a UMID cut by a failed Read sends nothing; false then.
bool PutUmid(FilterProc* proc)
{
    static const char kHexDigits[] = "0123456789ABCDEF";
    BufStream* stream = proc->stream;
    uint8_t umid[kUmidSize];
    for (uint8_t& byte : umid) {
        int16_t read = BufGetByte(stream);
        if (read == kBufEndOfFile) return false;
        byte = static_cast<uint8_t>(read);
    }
    PropertyTag tag;
    PutTextBegin(&tag, SO_PROPERTY_UMID, proc);
    for (uint8_t byte : umid) {
        PutTextChar(static_cast<uint16_t>(kHexDigits[byte >> 4]), proc);
        PutTextChar(static_cast<uint16_t>(kHexDigits[byte & 0xF]), proc);
    }
    PutTextEnd(&tag, proc);
    return true;
}

// Reads the 16-bit field at `offset` of the chunk whose data starts at
// `start`, when it lies inside the `heldBytes` of the chunk that the form and
// the file hold. False when it does not, when the seek to it failed or when a
// Read failed.
bool ReadWordField(uint32_t start, uint32_t offset, uint32_t heldBytes, uint32_t* value, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    if (!FieldInChunk(offset, 2, heldBytes) || !SeekToField(start, offset, stream)) return false;
    uint16_t endsBefore = BufEndOfFileCount(stream);
    *value = BufReadWordLE(stream);
    return BufEndOfFileCount(stream) == endsBefore;
}

} // namespace

// Fields come in file order; the first one past the chunk's end, the form's
// or the file's ends the chunk, since every later one lies past it too.
void ParseBroadcastChunk(const ChunkHeader* chunk, uint32_t listEnd, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    uint32_t start = BufTell(stream);
    uint32_t dataSize = chunk->size;
    // A number is read only from these bytes: past them it would be made of
    // end-of-file values, each a refill that reads nothing.
    uint32_t heldBytes = BytesInsideList(dataSize, listEnd, proc);
    for (const BroadcastText& field : kBroadcastTexts) {
        uint32_t fieldBytes = FieldBytesInChunk(field.offset, field.size, dataSize);
        if (field.offset >= heldBytes || !SeekToField(start, field.offset, stream)) return;
        PutFieldText(field.propertyNumber, fieldBytes, listEnd, proc);
    }

    if (!FieldInChunk(kTimeReferenceOffset, 8, heldBytes) || !SeekToField(start, kTimeReferenceOffset, stream)) return;
    uint16_t endsBefore = BufEndOfFileCount(stream);
    uint32_t low = BufReadDwordLE(stream);
    uint32_t high = BufReadDwordLE(stream);
    if (BufEndOfFileCount(stream) != endsBefore) return;
    PutWideNumberProperty(SO_PROPERTY_TIME_REFERENCE, static_cast<uint64_t>(high) << 32 | low, proc);

    uint32_t version;
    if (!ReadWordField(start, kVersionOffset, heldBytes, &version, proc)) return;
    PutNumberProperty(SO_PROPERTY_BWF_VERSION, version, proc);
    // Before version 1 the UMID's and the loudness values' bytes are reserved.
    if (version >= 1) {
        if (!FieldInChunk(kUmidOffset, kUmidSize, heldBytes) || !SeekToField(start, kUmidOffset, stream) ||
            !PutUmid(proc))
            return;
    }
    if (version >= 2) {
        uint32_t offset = kLoudnessOffset;
        for (uint32_t propertyNumber : kLoudnessProperties) {
            uint32_t value;
            if (!ReadWordField(start, offset, heldBytes, &value, proc)) return;
            PutNumberProperty(propertyNumber, value, proc);
            offset += 2;
        }
    }

    // The coding history is the rest of the chunk.
    if (heldBytes > kCodingHistoryOffset && SeekToField(start, kCodingHistoryOffset, stream))
        PutFieldText(SO_PROPERTY_CODING_HISTORY, dataSize - kCodingHistoryOffset, listEnd, proc);
}

void ParseIxmlChunk(const ChunkHeader* chunk, uint32_t listEnd, FilterProc* proc)
{
    PutTextProperty(SO_PROPERTY_IXML, chunk->size, BytesInsideList(chunk->size, listEnd, proc), proc);
}
