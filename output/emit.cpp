// Property emission over the SO routine table.
#include "output/emit.h"

#include "input/buf_stream.h"
#include "output/so_table.h"

// Sends text and number properties to the SO routines, each between a begin and an end tag with
// the same number. Text is drawn from the reader through PutTextChar, while both number forms
// share PutNumberRecord, which advances the document's fieldCounter.
void PutTextBegin(PropertyTag* tag, uint32_t propertyNumber, FilterProc* proc)
{
    tag->propertyNumber = propertyNumber;
    CallSoTagBegin(proc, SO_TAG_PROPERTY, propertyNumber, &tag->propertyNumber);
}

void PutTextChar(uint16_t code, FilterProc* proc)
{
    // Dropped zeros still count as bytes read in PutTextProperty.
    if (code != 0) CallSoTextChar(proc, code);
}

void PutTextEnd(const PropertyTag* tag, FilterProc* proc) { CallSoTagEnd(proc, SO_TAG_PROPERTY, tag->propertyNumber); }

void PutTextProperty(uint32_t propertyNumber, uint32_t declaredBytes, uint32_t byteCount, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    PropertyTag tag;
    PutTextBegin(&tag, propertyNumber, proc);
    uint32_t bytesLeft = byteCount;
    while (bytesLeft != 0) {
        BufRun run;
        // With 5000 bytes wanted and 1000 buffered, the run takes 1000; the next pass finds none,
        // and BufGetByte refills and yields one byte before runs resume.
        uint32_t taken = BufTakeRun(stream, bytesLeft, &run);
        if (taken != 0) {
            bytesLeft -= taken;
            while (!BufRunDone(&run)) PutTextChar(BufRunByte(stream, &run), proc);
        } else {
            int16_t byte = BufGetByte(stream); // refills
            // Leaves before the decrement, so bytesLeft still counts every byte not obtained.
            if (byte == kBufEndOfFile) break;  // nothing past the end of the file is sent
            PutTextChar(static_cast<uint16_t>(byte), proc);
            --bytesLeft;
        }
    }
    PutTextEnd(&tag, proc);
    // Declared 100, byteCount 80 and an end after 50 bytes give 20 + 30 = 50. byteCount must not
    // exceed declaredBytes, or the unsigned difference can wrap.
    PutTextCut(declaredBytes - byteCount + bytesLeft, proc);
}

static void PutNumberRecord(uint32_t propertyNumber, const SoNumberRecord& record, FilterProc* proc)
{
    PropertyTag tag = {propertyNumber};
    CallSoTagBegin(proc, SO_TAG_PROPERTY, propertyNumber, &tag.propertyNumber);
    // One copy keeps the field's begin, end and link on the same number; the counter moves on for
    // the next record.
    uint32_t field = proc->fieldCounter;
    CallSoTagBegin(proc, SO_TAG_FIELD, field, nullptr);
    for (int i = 0; i < SO_FILL_COUNT; ++i) CallSoFillChar(proc, SO_FILL_CODE);
    CallSoTagEnd(proc, SO_TAG_FIELD, field);
    proc->fieldCounter = field + 1;
    CallSoFieldLink(proc, SO_FIELD_LINK_KIND, field);
    CallSoFieldData(proc, SO_FIELD_DATA_KIND, &record);
    CallSoTagEnd(proc, SO_TAG_PROPERTY, tag.propertyNumber);
}

void PutNumberProperty(uint32_t propertyNumber, uint32_t value, FilterProc* proc)
{
    PutNumberRecord(propertyNumber, SoNumberRecord{value, 0, 0}, proc);
}

void PutWideNumberProperty(uint32_t propertyNumber, uint64_t value, FilterProc* proc)
{
    // 0x100000005 is split into low word 5 and high word 1.
    PutNumberRecord(propertyNumber, SoNumberRecord{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32), 0},
                    proc);
}
