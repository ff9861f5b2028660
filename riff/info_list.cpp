// LIST "INFO": the 23 known text entries, each one text property.
#include "riff.h"

#include "chunk_walk.h"
#include "emit.h"
#include "fourcc.h"

const TextEntry kInfoEntries[kInfoEntryCount] = {
    {FourCc("IARL"), PropertyArchivalLocation},
    {FourCc("IART"), PropertyArtist},
    {FourCc("ICMS"), PropertyCommissioned},
    {FourCc("ICMT"), PropertyComments},
    {FourCc("ICOP"), PropertyCopyright},
    {FourCc("ICRD"), PropertyCreationDate},
    {FourCc("ICRP"), PropertyCropped},
    {FourCc("IDIM"), PropertyDimensions},
    {FourCc("IDPI"), PropertyDotsPerInch},
    {FourCc("IENG"), PropertyEngineer},
    {FourCc("IGNR"), PropertyGenre},
    {FourCc("IKEY"), PropertyKeywords},
    {FourCc("ILGT"), PropertyLightness},
    {FourCc("IMED"), PropertyMedium},
    {FourCc("INAM"), PropertyTitle},
    {FourCc("IPLT"), PropertyPalette},
    {FourCc("IPRD"), PropertyProduct},
    {FourCc("ISBJ"), PropertySubject},
    {FourCc("ISFT"), PropertySoftware},
    {FourCc("ISHP"), PropertySharpness},
    {FourCc("ISRC"), PropertySource},
    {FourCc("ISRF"), PropertySourceForm},
    {FourCc("ITCH"), PropertyTechnician},
};

namespace {

int16_t HandleInfoEntry(const ChunkHeader* chunk, uint32_t listEnd, void*, FilterProc* proc)
{
    uint32_t propertyNumber;
    if (FindTextEntry(kInfoEntries, kInfoEntryCount, chunk->id, &propertyNumber))
        PutTextProperty(propertyNumber, BytesInsideList(chunk->size, listEnd, proc), proc);
    return 0;
}

} // namespace

int16_t ParseInfoList(uint32_t listEnd, FilterProc* proc) { return WalkList(listEnd, HandleInfoEntry, nullptr, proc); }
