/* The SO routines: the host's output routines, through which the filter hands
   over every document property. The host installs them one by one, by number,
   with VwSetSoRtn after VwLocalUp (which resets them all to routines that do
   nothing). Each call passes the routine's own arguments, then the two user
   values of VwSetUser. The filter never looks at a routine's result.
   Arguments documented as 0 are always passed as zero, pointer-sized. */
#ifndef RIFFMETA_SO_ROUTINES_H
#define RIFFMETA_SO_ROUTINES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A routine's address as VwSetSoRtn takes it; the host casts its routine of
   the type below to this and the filter casts it back before calling. */
typedef void (*SoRoutine)(void);

/* SoRoutineId: a routine's number, signed 16-bit. Numbers 1 to 123 have an
   entry except 119 and 120; the filter calls only the nine named here. */
typedef int16_t SoRoutineId;
enum {
    SoTextChar = 1,     /* one character of a text property */
    SoFillChar = 2,     /* a fill character inside a numeric field */
    SoBreak = 5,        /* once per VwStreamRead */
    SoSectionKind = 18, /* first call of every VwStreamSection */
    SoTagBegin = 49,    /* opens a property tag or a field tag */
    SoTagEnd = 50,      /* closes it */
    SoFieldLink = 61,   /* links a numeric property to its field */
    SoFieldData = 62,   /* hands over a numeric property's number record */
    SoCharSet = 90      /* sets the character set of the texts that follow */
};
#define SO_ROUTINE_MAX 123 /* highest routine number */

/* The argument lists, after which come userData1 and userData2. */
/* `code`: a byte value 1 to 255, or a 16-bit unit of a Unicode comment. */
typedef void (*SoTextCharFn)(uint16_t code, void* user1, void* user2);
/* `code`: always SO_FILL_CODE. */
typedef void (*SoFillCharFn)(uint16_t code, void* user1, void* user2);
/* `kind`: always 2; `zero`: 0. */
typedef void (*SoBreakFn)(uint16_t kind, uintptr_t zero, void* user1, void* user2);
/* `kind`: always 9; `zero1`, `zero2`: 0. */
typedef void (*SoSectionKindFn)(uint32_t kind, uintptr_t zero1, uintptr_t zero2, void* user1, void* user2);
/* `tagCode`: TagProperty or TagField. `tagId`: the property number or the
   field number. `data`: for TagProperty the address of a 32-bit cell holding
   the property number, valid until the matching SoTagEnd; for TagField null. */
typedef void (*SoTagBeginFn)(uint32_t tagCode, uint32_t tagId, const void* data, void* user1, void* user2);
/* Closes the tag that SoTagBegin opened with the same code and id. */
typedef void (*SoTagEndFn)(uint32_t tagCode, uint32_t tagId, void* user1, void* user2);
/* `kind`: always 2; `zero`: 0; `fieldNumber`: the field just closed. */
typedef void (*SoFieldLinkFn)(uint32_t kind, uintptr_t zero, uint32_t fieldNumber, void* user1, void* user2);
/* `kind`: always 1; `zero`: 0; `record`: an SoNumberRecord, valid for the
   duration of the call only. */
typedef void (*SoFieldDataFn)(uint16_t kind, uintptr_t zero, const void* record, void* user1, void* user2);
/* `charSet`: CharSetDefault, CharSetJis or CharSetUnicode. */
typedef void (*SoCharSetFn)(uint32_t charSet, void* user1, void* user2);

/* Tag codes of SoTagBegin and SoTagEnd. */
#define TagProperty 0xA0010004u /* one document property; id = property number */
#define TagField 0xA0100000u    /* one numbered field of a numeric property */

/* Character-set codes of SoCharSet and FileInfo. */
#define CharSetDefault 0x00080101u /* set at every section start */
#define CharSetJis 0x0F0C0000u     /* before an Exif user comment coded "JIS" */
#define CharSetUnicode 0x14B00000u /* before one coded "UNICODE": 16-bit units */

/* The fill code of SoFillChar: 13 of them in every numeric property. */
#define SO_FILL_CODE 0x0101u
#define SO_FILL_COUNT 13

/* The record whose address SoFieldData passes: three 32-bit words in the
   machine's byte order. */
typedef struct SoNumberRecord {
    uint32_t value; /* the property's value, as read from the file */
    uint32_t zero1; /* 0 */
    uint32_t zero2; /* 0 */
} SoNumberRecord;

/* Property numbers that the filter emits (the host's identifiers). */
enum {
    PropertyArtist = 165,           /* INFO IART */
    PropertyComments = 168,         /* INFO ICMT, Exif user comment */
    PropertyCopyright = 170,        /* INFO ICOP */
    PropertyCreationDate = 171,     /* INFO ICRD */
    PropertyStreamName = 172,       /* AVI strn */
    PropertyGenre = 178,            /* INFO IGNR */
    PropertyMakerNote = 180,        /* Exif emnt */
    PropertyModel = 186,            /* Exif emdl */
    PropertyTitle = 187,            /* INFO INAM */
    PropertyProduct = 193,          /* INFO IPRD */
    PropertySource = 196,           /* INFO ISRC */
    PropertySoftware = 198,         /* INFO ISFT */
    PropertyFrameWidth = 203,       /* AVI avih, video strf */
    PropertyFrameHeight = 204,      /* AVI avih, video strf */
    PropertyKeywords = 207,         /* INFO IKEY */
    PropertyRelatedImage = 208,     /* Exif erel */
    PropertyRecordingTime = 209,    /* Exif etim */
    PropertyMaker = 210,            /* Exif ecor */
    PropertyArchivalLocation = 211, /* INFO IARL */
    PropertyCommissioned = 212,     /* INFO ICMS */
    PropertyCropped = 213,          /* INFO ICRP */
    PropertyDimensions = 214,       /* INFO IDIM */
    PropertyDotsPerInch = 215,      /* INFO IDPI */
    PropertyEngineer = 216,         /* INFO IENG */
    PropertyLightness = 217,        /* INFO ILGT */
    PropertyMedium = 218,           /* INFO IMED */
    PropertyPalette = 219,          /* INFO IPLT */
    PropertySubject = 220,          /* INFO ISBJ */
    PropertySharpness = 221,        /* INFO ISHP */
    PropertySourceForm = 222,       /* INFO ISRF */
    PropertyTechnician = 223,       /* INFO ITCH */
    PropertyChannels = 224,         /* WAVE fmt, AVI audio strf */
    PropertySampleRate = 225        /* WAVE fmt, AVI audio strf */
};

#ifdef __cplusplus
}
#endif

#endif
