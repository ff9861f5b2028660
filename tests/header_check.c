/* The chief header's names, as C99 and as C++ (header_check.cpp includes
   this file), once with the spellings of version 0.1 and once without them
   (RIFFMETA_NO_OLD_NAMES). Each public header alone is compiled by the
   probes that tests/CMakeLists.txt writes. */
#include <riffmeta/riffmeta.h>

#include <string.h>

#define HEADER_CHECK(name, condition) typedef char name[(condition) ? 1 : -1]
#define SAME(a, b) ((long)(a) == (long)(b))

#ifndef RIFFMETA_NO_OLD_NAMES
/* The old spellings are the new values. */
HEADER_CHECK(old_routine_numbers, SAME(SoTextChar, SO_ROUTINE_TEXT_CHAR) && SAME(SoFillChar, SO_ROUTINE_FILL_CHAR) &&
                                      SAME(SoBreak, SO_ROUTINE_BREAK) && SAME(SoSectionKind, SO_ROUTINE_SECTION_KIND) &&
                                      SAME(SoTagBegin, SO_ROUTINE_TAG_BEGIN) && SAME(SoTagEnd, SO_ROUTINE_TAG_END) &&
                                      SAME(SoFieldLink, SO_ROUTINE_FIELD_LINK) &&
                                      SAME(SoFieldData, SO_ROUTINE_FIELD_DATA) && SAME(SoCharSet, SO_ROUTINE_CHAR_SET));
HEADER_CHECK(old_codes, SAME(TagProperty, SO_TAG_PROPERTY) && SAME(TagField, SO_TAG_FIELD) &&
                            SAME(CharSetDefault, SO_CHARSET_DEFAULT) && SAME(CharSetJis, SO_CHARSET_JIS) &&
                            SAME(CharSetUnicode, SO_CHARSET_UNICODE) && SAME(FileIdWave, VW_FILE_ID_WAVE) &&
                            SAME(FileIdAvi, VW_FILE_ID_AVI));
HEADER_CHECK(old_properties, SAME(PropertyArtist, SO_PROPERTY_ARTIST) && SAME(PropertyTitle, SO_PROPERTY_TITLE) &&
                                 SAME(PropertyChannels, SO_PROPERTY_CHANNELS) &&
                                 SAME(PropertySampleRate, SO_PROPERTY_SAMPLE_RATE));
#else
/* Without them, a host may use the routines' own names for its routines and
   the short names for anything else. */
static void SoTextChar(uint16_t code, void* user1, void* user2)
{
    (void)code;
    (void)user1;
    (void)user2;
}
static const int TagProperty = 1, CharSetDefault = 2, FileIdWave = 3, PropertyTitle = 4;
#endif

int RIFFMETA_HEADER_CHECK_NAME(void)
{
    FileInfo info;
    HostIo io;
    SoNumberRecord record = {0, 0, 0};
    VwRoutine table[VW_TABLE_SLOTS];
    memset(&info, 0, sizeof info);
    memset(&io, 0, sizeof io);
    memset(table, 0, sizeof table);
    (void)io;
    (void)table;
#ifdef RIFFMETA_NO_OLD_NAMES
    {
        SoTextCharFn routine = SoTextChar;
        routine(0, 0, 0);
    }
    (void)(TagProperty + CharSetDefault + FileIdWave + PropertyTitle);
#endif
    return (int)(info.kind + record.value) + SO_ROUTINE_TAG_BEGIN + VW_FILE_ID_WAVE + VW_INFO_LAST;
}
