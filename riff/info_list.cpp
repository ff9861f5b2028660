// LIST "INFO": the 23 known text entries, each one text property.
#include "riff/riff.h"

#include "output/emit.h"
#include "riff/chunk_walk.h"
#include "riff/fourcc.h"
#include "riff/text_entries.h"

// Turns the entries of an INFO list into text properties by looking up each chunk id in a constant
// table. ParseInfoList hands the list to WalkList with HandleInfoEntry as its callback, which
// finds the id through a hashed index built from the table at compile time.
constexpr TextEntry kInfoEntries[kInfoEntryCount] = {
    {FourCc("IARL"), SO_PROPERTY_ARCHIVAL_LOCATION},
    {FourCc("IART"), SO_PROPERTY_ARTIST},
    {FourCc("ICMS"), SO_PROPERTY_COMMISSIONED},
    {FourCc("ICMT"), SO_PROPERTY_COMMENTS},
    {FourCc("ICOP"), SO_PROPERTY_COPYRIGHT},
    {FourCc("ICRD"), SO_PROPERTY_CREATION_DATE},
    {FourCc("ICRP"), SO_PROPERTY_CROPPED},
    {FourCc("IDIM"), SO_PROPERTY_DIMENSIONS},
    {FourCc("IDPI"), SO_PROPERTY_DOTS_PER_INCH},
    {FourCc("IENG"), SO_PROPERTY_ENGINEER},
    {FourCc("IGNR"), SO_PROPERTY_GENRE},
    {FourCc("IKEY"), SO_PROPERTY_KEYWORDS},
    {FourCc("ILGT"), SO_PROPERTY_LIGHTNESS},
    {FourCc("IMED"), SO_PROPERTY_MEDIUM},
    {FourCc("INAM"), SO_PROPERTY_TITLE},
    {FourCc("IPLT"), SO_PROPERTY_PALETTE},
    {FourCc("IPRD"), SO_PROPERTY_PRODUCT},
    {FourCc("ISBJ"), SO_PROPERTY_SUBJECT},
    {FourCc("ISFT"), SO_PROPERTY_SOFTWARE},
    {FourCc("ISHP"), SO_PROPERTY_SHARPNESS},
    {FourCc("ISRC"), SO_PROPERTY_SOURCE},
    {FourCc("ISRF"), SO_PROPERTY_SOURCE_FORM},
    {FourCc("ITCH"), SO_PROPERTY_TECHNICIAN},
};

namespace {

constexpr TextEntryIndex kInfoIndex = IndexTextEntries(kInfoEntries);
// Indexing lets a later entry overwrite a taken slot, so after a collision the earlier id would
// never be found; a new id that collides stops the build here.
static_assert(kInfoIndex.collisionFree, "every INFO id has a slot of its own");

int16_t HandleInfoEntry(const ChunkHeader* chunk, uint32_t listEnd, void*, FilterProc* proc)
{
    // Left unset when the lookup fails, so it may be read only after FindTextEntry returns true.
    uint32_t propertyNumber;
    if (FindTextEntry(kInfoEntries, kInfoIndex, chunk->id, &propertyNumber))
        PutTextProperty(propertyNumber, chunk->size, BytesInsideList(chunk->size, listEnd, proc), proc);
    // An unknown id also returns 0: it emits nothing and does not count as a failure.
    return 0;
}

} // namespace

int16_t ParseInfoList(uint32_t listEnd, FilterProc* proc) { return WalkList(listEnd, HandleInfoEntry, nullptr, proc); }
