// LIST "exif": six Exif 2.2 entries as text properties; the user comment in
// the character set that its 8-byte character code names.
#include "riff/riff.h"

#include <string.h>

#include "output/emit.h"
#include "output/so_table.h"
#include "riff/chunk_walk.h"
#include "riff/fourcc.h"
#include "riff/text_entries.h"

constexpr TextEntry kExifEntries[kExifEntryCount] = {
    {FourCc("erel"), SO_PROPERTY_RELATED_IMAGE}, {FourCc("etim"), SO_PROPERTY_RECORDING_TIME},
    {FourCc("ecor"), SO_PROPERTY_MAKER},         {FourCc("emdl"), SO_PROPERTY_MODEL},
    {FourCc("emnt"), SO_PROPERTY_MAKER_NOTE},    {kIdUserComment, SO_PROPERTY_COMMENTS},
};

namespace {

constexpr TextEntryIndex kExifIndex = IndexTextEntries(kExifEntries);
static_assert(kExifIndex.collisionFree, "every Exif id has a slot of its own");

constexpr uint32_t kCharacterCodeBytes = 8;
const uint8_t kCodeJis[kCharacterCodeBytes] = {'J', 'I', 'S', 0, 0, 0, 0, 0};
const uint8_t kCodeUnicode[kCharacterCodeBytes] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};

// The character set of a user comment's code; 0 for every other code. A
// code byte past the end of the file reads as 0xFF and so matches neither.
uint32_t ReadCharacterCode(BufStream* stream)
{
    uint8_t code[kCharacterCodeBytes];
    for (uint8_t& byte : code) byte = static_cast<uint8_t>(BufGetByte(stream));
    if (memcmp(code, kCodeJis, kCharacterCodeBytes) == 0) return SO_CHARSET_JIS;
    if (memcmp(code, kCodeUnicode, kCharacterCodeBytes) == 0) return SO_CHARSET_UNICODE;
    return 0;
}

// As PutTextProperty, in 16-bit little-endian units; an odd count takes the
// last unit's high byte from the pad byte. The text ends at the first unit
// with a byte past the end of the file; a unit cut short loses its text byte.
void PutUnicodeTextProperty(uint32_t propertyNumber, uint32_t declaredBytes, uint32_t byteCount, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    PropertyTag tag;
    PutTextBegin(&tag, propertyNumber, proc);
    uint32_t units = byteCount == 0 ? 0 : ((byteCount - 1) >> 1) + 1;
    uint32_t unitsRead = 0;
    for (; unitsRead < units; ++unitsRead) {
        int16_t low = BufGetByte(stream);
        int16_t high = BufGetByte(stream);
        if (low == kBufEndOfFile || high == kBufEndOfFile) break;
        PutTextChar(static_cast<uint16_t>(high * 256 + low), proc);
    }
    PutTextEnd(&tag, proc);
    PutTextCut(declaredBytes - byteCount + (unitsRead == units ? 0 : byteCount - 2 * unitsRead), proc);
}

int16_t HandleExifEntry(const ChunkHeader* chunk, uint32_t listEnd, void*, FilterProc* proc)
{
    uint32_t propertyNumber;
    if (!FindTextEntry(kExifEntries, kExifIndex, chunk->id, &propertyNumber)) return 0;
    uint32_t declaredBytes = chunk->size;
    uint32_t textBytes = chunk->size;
    uint32_t characterSet = 0;
    if (chunk->id == kIdUserComment) {
        uint16_t endsBefore = BufEndOfFileCount(proc->stream);
        characterSet = ReadCharacterCode(proc->stream);
        declaredBytes = chunk->size > kCharacterCodeBytes ? chunk->size - kCharacterCodeBytes : 0;
        textBytes = declaredBytes;
        // A code read across a failed Read is the code of a file that ends
        // there: the comment is empty, as past the end of the file, rather
        // than the code's last byte and the text shifted by one.
        if (BufEndOfFileCount(proc->stream) != endsBefore) textBytes = 0;
    }
    textBytes = BytesInsideList(textBytes, listEnd, proc);
    if (characterSet != 0) CallSoCharSet(proc, characterSet);
    if (characterSet == SO_CHARSET_UNICODE)
        PutUnicodeTextProperty(propertyNumber, declaredBytes, textBytes, proc);
    else
        PutTextProperty(propertyNumber, declaredBytes, textBytes, proc);
    // Set the host back, or every later text of the section would be read
    // in the comment's character set.
    if (characterSet != 0) CallSoCharSet(proc, SO_CHARSET_DEFAULT);
    return 0;
}

} // namespace

int16_t ParseExifList(uint32_t listEnd, FilterProc* proc) { return WalkList(listEnd, HandleExifEntry, nullptr, proc); }
