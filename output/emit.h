// The two call sequences by which a property leaves the filter: a text,
// streamed one character at a time as it is read, and a 32-bit number.
#ifndef RIFFMETA_EMIT_H
#define RIFFMETA_EMIT_H

#include <stdint.h>

#include "common/filter_proc.h"
#include "input/buf_stream.h"

// The property tag cell: holds the property number from the tag's opening to
// its closing, whose tag id is read back from it.
struct PropertyTag {
    uint32_t propertyNumber;
};

// Opens a text property; the characters follow with PutTextChar.
void PutTextBegin(PropertyTag* tag, uint32_t propertyNumber, FilterProc* proc);
// Sends one character; a 0 code is dropped wherever it stands.
void PutTextChar(uint16_t code, FilterProc* proc);
// Closes the text property that `tag` opened.
void PutTextEnd(const PropertyTag* tag, FilterProc* proc);

// Emits a numeric property: the property tag around one numbered field, its
// link and its number record {value, 0, 0}. Uses and advances fieldCounter.
void PutNumberProperty(uint32_t propertyNumber, uint32_t value, FilterProc* proc);
// The same for an extended property whose value may pass 32 bits (a size or a
// count of a file over 4 GiB, a 64-bit time reference): the record is
// {low 32 bits, high 32 bits, 0}. Never for a base property, whose record is
// {value, 0, 0}.
void PutWideNumberProperty(uint32_t propertyNumber, uint64_t value, FilterProc* proc);

// Follows a text property of which `unread` declared bytes were not read (the
// file ended, a Read failed, or its list ended first): when the host asked for
// extended properties, SO_PROPERTY_TEXT_CUT says so and how many. A whole
// text, or a host that did not ask, gets nothing.
inline void PutTextCut(uint32_t unread, FilterProc* proc)
{
    if (unread != 0 && proc->stream->extendedProperties) PutNumberProperty(SO_PROPERTY_TEXT_CUT, unread, proc);
}

// Emits a text property from the next `byteCount` bytes of the bound stream,
// one character per non-zero byte: the part of the `declaredBytes` of its
// chunk that lies inside its list and the file. The text ends early at the
// first byte past the end of the file; the property is opened and closed in
// every case, and PutTextCut follows for the declared bytes not read.
void PutTextProperty(uint32_t propertyNumber, uint32_t declaredBytes, uint32_t byteCount, FilterProc* proc);

#endif
