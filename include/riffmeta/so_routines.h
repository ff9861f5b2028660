/* SPDX-License-Identifier: MIT */
/* The SO routines: the host's output routines, through which the filter hands
   over every document property. The host installs them one by one, by number,
   with VwSetSoRtn after VwLocalUp (which resets them all to routines that do
   nothing). Each call passes the routine's own arguments, then the two user
   values of VwSetUser. The filter never looks at a routine's result.
   Arguments documented as 0 are always passed as zero, pointer-sized. */
#ifndef RIFFMETA_SO_ROUTINES_H
#define RIFFMETA_SO_ROUTINES_H

#include <stdint.h>

#include "calling_convention.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A routine's address as VwSetSoRtn takes it; the host casts its routine of
   the type below to this and the filter casts it back before calling. */
typedef void(VW_CALL* SoRoutine)(void);

/* SoRoutineId: a routine's number, signed 16-bit. Numbers 1 to
   SO_ROUTINE_MAX have an entry except SO_ROUTINE_NO_ENTRY_FIRST to
   SO_ROUTINE_NO_ENTRY_LAST; the filter calls only the nine named here, each
   the number of the routine in its comment. */
typedef int16_t SoRoutineId;
enum {
    SO_ROUTINE_TEXT_CHAR = 1,     /* SoTextChar: one character of a text property */
    SO_ROUTINE_FILL_CHAR = 2,     /* SoFillChar: a fill character inside a numeric field */
    SO_ROUTINE_BREAK = 5,         /* SoBreak: once per VwStreamRead */
    SO_ROUTINE_SECTION_KIND = 18, /* SoSectionKind: first call of every VwStreamSection */
    SO_ROUTINE_TAG_BEGIN = 49,    /* SoTagBegin: opens a property tag or a field tag */
    SO_ROUTINE_TAG_END = 50,      /* SoTagEnd: closes it */
    SO_ROUTINE_FIELD_LINK = 61,   /* SoFieldLink: links a numeric property to its field */
    SO_ROUTINE_FIELD_DATA = 62,   /* SoFieldData: hands over a numeric property's number record */
    SO_ROUTINE_CHAR_SET = 90      /* SoCharSet: sets the character set of the texts that follow */
};
#define SO_ROUTINE_MAX 123            /* highest routine number */
#define SO_ROUTINE_NO_ENTRY_FIRST 119 /* 119 and 120 are not routine numbers */
#define SO_ROUTINE_NO_ENTRY_LAST 120

/* The argument lists, after which come userData1 and userData2. */
/* `code`: a byte value 1 to 255, or a 16-bit unit of a Unicode comment. */
typedef void(VW_CALL* SoTextCharFn)(uint16_t code, void* user1, void* user2);
/* `code`: always SO_FILL_CODE. */
typedef void(VW_CALL* SoFillCharFn)(uint16_t code, void* user1, void* user2);
/* `kind`: always SO_BREAK_KIND; `zero`: 0. */
typedef void(VW_CALL* SoBreakFn)(uint16_t kind, uintptr_t zero, void* user1, void* user2);
/* `kind`: always SO_SECTION_KIND; `zero1`, `zero2`: 0. */
typedef void(VW_CALL* SoSectionKindFn)(uint32_t kind, uintptr_t zero1, uintptr_t zero2, void* user1, void* user2);
/* `tagCode`: SO_TAG_PROPERTY or SO_TAG_FIELD. `tagId`: the property number or
   the field number. `data`: for SO_TAG_PROPERTY the address of a 32-bit cell
   holding the property number, valid until the matching SoTagEnd; for
   SO_TAG_FIELD null. */
typedef void(VW_CALL* SoTagBeginFn)(uint32_t tagCode, uint32_t tagId, const void* data, void* user1, void* user2);
/* Closes the tag that SoTagBegin opened with the same code and id. */
typedef void(VW_CALL* SoTagEndFn)(uint32_t tagCode, uint32_t tagId, void* user1, void* user2);
/* `kind`: always SO_FIELD_LINK_KIND; `zero`: 0; `fieldNumber`: the field
   just closed. */
typedef void(VW_CALL* SoFieldLinkFn)(uint32_t kind, uintptr_t zero, uint32_t fieldNumber, void* user1, void* user2);
/* `kind`: always SO_FIELD_DATA_KIND; `zero`: 0; `record`: an SoNumberRecord,
   valid for the duration of the call only. */
typedef void(VW_CALL* SoFieldDataFn)(uint16_t kind, uintptr_t zero, const void* record, void* user1, void* user2);
/* `charSet`: SO_CHARSET_DEFAULT, SO_CHARSET_JIS or SO_CHARSET_UNICODE. */
typedef void(VW_CALL* SoCharSetFn)(uint32_t charSet, void* user1, void* user2);

/* The kind arguments, one value each. */
#define SO_BREAK_KIND 2u      /* SoBreak */
#define SO_SECTION_KIND 9u    /* SoSectionKind: the section kind, VW_FILE_KIND */
#define SO_FIELD_LINK_KIND 2u /* SoFieldLink */
#define SO_FIELD_DATA_KIND 1u /* SoFieldData: a number record */

/* Tag codes of SoTagBegin and SoTagEnd. */
#define SO_TAG_PROPERTY 0xA0010004u /* one document property; id = property number */
#define SO_TAG_FIELD 0xA0100000u    /* one numbered field of a numeric property */

/* Character-set codes of SoCharSet and FileInfo. */
#define SO_CHARSET_DEFAULT 0x00080101u /* set at every section start */
#define SO_CHARSET_JIS 0x0F0C0000u     /* before an Exif user comment coded "JIS" */
#define SO_CHARSET_UNICODE 0x14B00000u /* before one coded "UNICODE": 16-bit units */

/* The fill code of SoFillChar: 13 of them in every numeric property. */
#define SO_FILL_CODE 0x0101u
#define SO_FILL_COUNT 13

/* The record whose address SoFieldData passes: three 32-bit words in the
   machine's byte order. */
typedef struct SoNumberRecord {
    uint32_t value; /* the property's value, as read from the file */
    uint32_t zero1; /* 0; for an extended property (SO_PROPERTY_EXTENDED_FIRST
                       and above), the upper 32 bits of a value that may pass
                       32 bits: value + 2^32 * zero1 */
    uint32_t zero2; /* 0 */
} SoNumberRecord;

/* Property numbers that the filter emits (the host's identifiers). */
enum {
    SO_PROPERTY_ARTIST = 165,            /* INFO IART */
    SO_PROPERTY_COMMENTS = 168,          /* INFO ICMT, Exif user comment */
    SO_PROPERTY_COPYRIGHT = 170,         /* INFO ICOP */
    SO_PROPERTY_CREATION_DATE = 171,     /* INFO ICRD */
    SO_PROPERTY_STREAM_NAME = 172,       /* AVI strn */
    SO_PROPERTY_GENRE = 178,             /* INFO IGNR */
    SO_PROPERTY_MAKER_NOTE = 180,        /* Exif emnt */
    SO_PROPERTY_MODEL = 186,             /* Exif emdl */
    SO_PROPERTY_TITLE = 187,             /* INFO INAM */
    SO_PROPERTY_PRODUCT = 193,           /* INFO IPRD */
    SO_PROPERTY_SOURCE = 196,            /* INFO ISRC */
    SO_PROPERTY_SOFTWARE = 198,          /* INFO ISFT */
    SO_PROPERTY_FRAME_WIDTH = 203,       /* AVI avih, video strf */
    SO_PROPERTY_FRAME_HEIGHT = 204,      /* AVI avih, video strf */
    SO_PROPERTY_KEYWORDS = 207,          /* INFO IKEY */
    SO_PROPERTY_RELATED_IMAGE = 208,     /* Exif erel */
    SO_PROPERTY_RECORDING_TIME = 209,    /* Exif etim */
    SO_PROPERTY_MAKER = 210,             /* Exif ecor */
    SO_PROPERTY_ARCHIVAL_LOCATION = 211, /* INFO IARL */
    SO_PROPERTY_COMMISSIONED = 212,      /* INFO ICMS */
    SO_PROPERTY_CROPPED = 213,           /* INFO ICRP */
    SO_PROPERTY_DIMENSIONS = 214,        /* INFO IDIM */
    SO_PROPERTY_DOTS_PER_INCH = 215,     /* INFO IDPI */
    SO_PROPERTY_ENGINEER = 216,          /* INFO IENG */
    SO_PROPERTY_LIGHTNESS = 217,         /* INFO ILGT */
    SO_PROPERTY_MEDIUM = 218,            /* INFO IMED */
    SO_PROPERTY_PALETTE = 219,           /* INFO IPLT */
    SO_PROPERTY_SUBJECT = 220,           /* INFO ISBJ */
    SO_PROPERTY_SHARPNESS = 221,         /* INFO ISHP */
    SO_PROPERTY_SOURCE_FORM = 222,       /* INFO ISRF */
    SO_PROPERTY_TECHNICIAN = 223,        /* INFO ITCH */
    SO_PROPERTY_CHANNELS = 224,          /* WAVE fmt, AVI audio strf */
    SO_PROPERTY_SAMPLE_RATE = 225        /* WAVE fmt, AVI audio strf */
};

/* Extended properties: emitted only when the host sets option 113
   (NUVEX_OPTION_EXTENDED_PROPERTIES, nuvex.h) to a non-zero value. Their
   numbers lie in a range of their own, far above the base numbers (165 to
   225), so a host that knows only the base set can tell them apart, and a
   host that never sets option 113 never sees one. */
#define SO_PROPERTY_EXTENDED_FIRST 0x00010000u
#define SO_PROPERTY_EXTENDED_LAST 0x0001FFFFu
/* Within it, one block for each source, so that a number says where its
   value came from: 0x10000 to 0x100FF qualifiers, the WAVE format and the
   container; 0x10100 to 0x101FF Broadcast Wave and iXML; 0x10200 to
   0x102FF ID3 tags; 0x10300 to 0x103FF AVI headers. A value that may pass
   32 bits has its upper half in the number record's second word. */
enum {
    /* A numeric property right after the text property it qualifies, when
       that text's bytes were not all delivered: the file ended, a Read
       failed, or the chunk reached past its list's end, before the text's
       declared size. The value is the number of declared bytes not read.
       Emitted like every numeric property, it takes the next field number.
       A whole text has none. */
    SO_PROPERTY_TEXT_CUT = 0x00010000u,
    /* A WAVE form's top-level "fmt ", "fact" and "data" chunks, each value
       as the file stores it (a field that lies past its chunk's end, or past
       the file's, is not emitted). After the channel count and sample rate
       of the same "fmt " chunk: */
    SO_PROPERTY_FORMAT_TAG = 0x00010001u,      /* fmt: the format tag (1 PCM, 3 float, 0xFFFE extensible, ...) */
    SO_PROPERTY_BYTE_RATE = 0x00010002u,       /* fmt: average bytes per second */
    SO_PROPERTY_BLOCK_ALIGN = 0x00010003u,     /* fmt: bytes per block of all channels */
    SO_PROPERTY_BITS_PER_SAMPLE = 0x00010004u, /* fmt: bits per sample as stored (0 for some compressed formats) */
    /* Only for the extensible format (tag 0xFFFE) whose extension is whole
       (its size at least 22, the chunk at least 40 bytes): */
    SO_PROPERTY_VALID_BITS_PER_SAMPLE = 0x00010005u, /* fmt: bits of each sample that carry sound */
    SO_PROPERTY_CHANNEL_MASK = 0x00010006u,          /* fmt: the speaker positions, one bit each */
    SO_PROPERTY_SUBFORMAT_TAG = 0x00010007u,         /* fmt: the format tag inside a subformat GUID of the
                                                        form tag-0000-0010-8000-00AA00389B71; none for another GUID */
    /* data: its declared size, cut to the bytes the file holds; in an RF64
       or BW64 form the ds64 chunk's data size stands for a stored
       0xFFFFFFFF. A wide number: it may pass 32 bits. */
    SO_PROPERTY_DATA_SIZE = 0x00010008u,
    SO_PROPERTY_FACT_SAMPLES = 0x00010009u, /* fact: the sample frames per channel that it states */
    /* The form at offset 0, first of all: a text property, the form's id as
       stored. "RIFF"; "RIFX", whose integers are big-endian (every size and
       number field is read so); "RF64" or "BW64", with 64-bit sizes in a
       ds64 chunk. A form of another id has none. */
    SO_PROPERTY_CONTAINER = 0x0001000Au,
    /* RF64 and BW64: the ds64 chunk, when it is the form's first chunk, right
       after the container. Wide numbers, each emitted only when it lies
       wholly inside the chunk and the file and is below 2^62. ds64's table of
       other chunks' sizes is not read (only a data chunk passes 4 GiB in the
       files written). The form's size (counted from offset 8, as the 32-bit
       one), which stands for a stored form size of 0xFFFFFFFF; the sample
       frames per channel, for a fact chunk's stored 0xFFFFFFFF: */
    SO_PROPERTY_DS64_FORM_SIZE = 0x0001000Bu,
    SO_PROPERTY_DS64_SAMPLE_COUNT = 0x0001000Cu,
    /* A WAVE form's top-level Broadcast Wave "bext" chunk, in file order,
       each field only while it lies inside the chunk and the file. A
       fixed-size text ends at its first zero byte (or at its field's end);
       an empty one is not emitted. Its bytes are ASCII as stored. */
    SO_PROPERTY_DESCRIPTION = 0x00010100u,          /* bext: 256-byte description */
    SO_PROPERTY_ORIGINATOR = 0x00010101u,           /* bext: 32-byte originator (the recorder, its maker) */
    SO_PROPERTY_ORIGINATOR_REFERENCE = 0x00010102u, /* bext: 32-byte originator reference */
    SO_PROPERTY_ORIGINATION_DATE = 0x00010103u,     /* bext: 10-byte date, yyyy-mm-dd when well written */
    SO_PROPERTY_ORIGINATION_TIME = 0x00010104u,     /* bext: 8-byte time, hh:mm:ss when well written */
    SO_PROPERTY_TIME_REFERENCE = 0x00010105u,       /* bext: the first sample's count since midnight, 64-bit
                                                       (its upper half in the record's zero1 word) */
    SO_PROPERTY_BWF_VERSION = 0x00010106u,          /* bext: the chunk's version (16-bit) */
    /* From version 1 on: the 64-byte UMID as text, 128 upper-case hex
       digits, two for each byte in file order (its bytes are binary, and a
       zero byte cannot be sent as a character). */
    SO_PROPERTY_UMID = 0x00010107u,
    /* From version 2 on: the loudness values, each the 16 bits as stored. A
       host reads them as signed 16-bit numbers (two's complement) in
       hundredths: value / 100 LUFS, LU or dBTP. */
    SO_PROPERTY_LOUDNESS_VALUE = 0x00010108u,          /* bext: integrated loudness, 1/100 LUFS */
    SO_PROPERTY_LOUDNESS_RANGE = 0x00010109u,          /* bext: loudness range, 1/100 LU */
    SO_PROPERTY_MAX_TRUE_PEAK_LEVEL = 0x0001010Au,     /* bext: highest true peak, 1/100 dBTP */
    SO_PROPERTY_MAX_MOMENTARY_LOUDNESS = 0x0001010Bu,  /* bext: highest momentary loudness, 1/100 LUFS */
    SO_PROPERTY_MAX_SHORT_TERM_LOUDNESS = 0x0001010Cu, /* bext: highest short-term loudness, 1/100 LUFS */
    /* bext: the coding history, the bytes after the fixed fields up to the
       chunk's end or the first zero byte; none when it is empty. */
    SO_PROPERTY_CODING_HISTORY = 0x0001010Du,
    /* A WAVE form's top-level "iXML" chunk: its whole data as one text, as
       stored (usually UTF-8 XML), bounded like every text. */
    SO_PROPERTY_IXML = 0x00010140u,
    /* The text frames of an ID3v2 tag (versions 2.2, 2.3, 2.4) in a WAVE
       form's top-level "id3 " or "ID3 " chunk, in file order, each a text
       property in 16-bit units: SoCharSet(SO_CHARSET_UNICODE) comes before
       each frame's texts and SoCharSet(SO_CHARSET_DEFAULT) after them,
       whatever the frame's encoding (ISO-8859-1, UTF-16, UTF-8), so the
       host decodes them without guessing. Unsynchronisation is undone and
       byte order marks are dropped; a frame that is compressed or encrypted,
       or whose size passes the tag's declared end, gives nothing. Each value
       of a 2.4 text frame (values are separated by a terminator) is a text
       property of its own with the frame's number; before 2.4 a text ends at
       its first terminator. Texts are as stored: a genre "(13)" or "13" is
       not named here. A text cut by the chunk's end, the tag's or the file's
       is followed by SO_PROPERTY_TEXT_CUT. */
    SO_PROPERTY_ID3_TITLE = 0x00010200u,        /* TIT2, 2.2 TT2 */
    SO_PROPERTY_ID3_ARTIST = 0x00010201u,       /* TPE1, 2.2 TP1 */
    SO_PROPERTY_ID3_ALBUM = 0x00010202u,        /* TALB, 2.2 TAL */
    SO_PROPERTY_ID3_TRACK = 0x00010203u,        /* TRCK, 2.2 TRK: "3" or "3/12" */
    SO_PROPERTY_ID3_DATE = 0x00010204u,         /* TYER (a year), TDRC (a recording time such as 2024-05-01), 2.2 TYE */
    SO_PROPERTY_ID3_GENRE = 0x00010205u,        /* TCON, 2.2 TCO: as stored, "(13)", "13" or a name */
    SO_PROPERTY_ID3_COMMENTS = 0x00010206u,      /* COMM, 2.2 COM: the text, without its language and description */
    SO_PROPERTY_ID3_COMPOSER = 0x00010207u,     /* TCOM, 2.2 TCM */
    SO_PROPERTY_ID3_ALBUM_ARTIST = 0x00010208u, /* TPE2, 2.2 TP2 */

    /* An AVI form's header list "hdrl", each value as the file stores it (a
       field that lies past its chunk's end, or past the file's, is not
       emitted). A four-character code goes out as a number whose first byte
       is the most significant ("vids" is 0x76696473), so a code holding zero
       or other bytes that are not letters reaches the host unchanged.
       The main header "avih", after its frame width and height: */
    SO_PROPERTY_AVI_MICROSECONDS_PER_FRAME = 0x00010300u, /* avih: the time between frames */
    SO_PROPERTY_AVI_TOTAL_FRAMES = 0x00010301u,           /* avih: frames in the file's first RIFF form */
    SO_PROPERTY_AVI_STREAM_COUNT = 0x00010302u,           /* avih: streams the file declares */
    /* The OpenDML extended header "dmlh" in the list "odml" of "hdrl": */
    SO_PROPERTY_AVI_ODML_TOTAL_FRAMES = 0x00010303u, /* dmlh: frames in the whole file, every RIFF form */
    /* The chunk "IDIT" of "hdrl": a text property, the date and time the
       recording started, as the camera wrote it ("SAT JAN 02 10:20:30 2010"
       and a line end, or an ISO 8601 date). */
    SO_PROPERTY_AVI_DATE_TIME = 0x00010304u,
    /* Each stream list's first stream header "strh", in the stream list,
       before that stream's format and name. The stream type always comes
       first when it is emitted, so a host that groups a stream's properties
       in order can start a stream there. */
    SO_PROPERTY_AVI_STREAM_TYPE = 0x00010310u,    /* strh: "vids", "auds", "txts", "mids" as a code */
    SO_PROPERTY_AVI_STREAM_HANDLER = 0x00010311u, /* strh: the codec's code (often 0 for audio) */
    SO_PROPERTY_AVI_STREAM_SCALE = 0x00010312u,   /* strh: time unit; rate / scale is units per second */
    SO_PROPERTY_AVI_STREAM_RATE = 0x00010313u,    /* strh: units per second, times the scale */
    SO_PROPERTY_AVI_STREAM_START = 0x00010314u,   /* strh: the stream's start, in units */
    SO_PROPERTY_AVI_STREAM_LENGTH = 0x00010315u,  /* strh: the stream's length, in units */
    SO_PROPERTY_AVI_STREAM_SAMPLE_SIZE = 0x00010316u, /* strh: bytes per sample; 0 when samples vary */
    /* A video stream's format "strf" (a bitmap header), after its frame
       width and height: */
    SO_PROPERTY_AVI_VIDEO_BIT_COUNT = 0x00010320u,   /* strf: bits per pixel */
    SO_PROPERTY_AVI_VIDEO_COMPRESSION = 0x00010321u, /* strf: the compression's code ("MJPG"); 0 uncompressed RGB */
    /* An audio stream's format "strf" (a WAVE format), after its channel
       count and sample rate: */
    SO_PROPERTY_AVI_AUDIO_FORMAT_TAG = 0x00010330u,     /* strf: the format tag (1 PCM, 0x55 MPEG layer 3, ...) */
    SO_PROPERTY_AVI_AUDIO_BYTE_RATE = 0x00010331u,      /* strf: average bytes per second */
    SO_PROPERTY_AVI_AUDIO_BLOCK_ALIGN = 0x00010332u,    /* strf: bytes per block of all channels */
    SO_PROPERTY_AVI_AUDIO_BITS_PER_SAMPLE = 0x00010333u /* strf: bits per sample as stored (0 for some codecs) */
};

/* The spellings of version 0.1, for hosts written against it. A host that
   wants none of these names in its global namespace defines
   RIFFMETA_NO_OLD_NAMES before including this header. */
#ifndef RIFFMETA_NO_OLD_NAMES
enum {
    SoTextChar = SO_ROUTINE_TEXT_CHAR,
    SoFillChar = SO_ROUTINE_FILL_CHAR,
    SoBreak = SO_ROUTINE_BREAK,
    SoSectionKind = SO_ROUTINE_SECTION_KIND,
    SoTagBegin = SO_ROUTINE_TAG_BEGIN,
    SoTagEnd = SO_ROUTINE_TAG_END,
    SoFieldLink = SO_ROUTINE_FIELD_LINK,
    SoFieldData = SO_ROUTINE_FIELD_DATA,
    SoCharSet = SO_ROUTINE_CHAR_SET
};
#define TagProperty SO_TAG_PROPERTY
#define TagField SO_TAG_FIELD
#define CharSetDefault SO_CHARSET_DEFAULT
#define CharSetJis SO_CHARSET_JIS
#define CharSetUnicode SO_CHARSET_UNICODE
enum {
    PropertyArtist = SO_PROPERTY_ARTIST,
    PropertyComments = SO_PROPERTY_COMMENTS,
    PropertyCopyright = SO_PROPERTY_COPYRIGHT,
    PropertyCreationDate = SO_PROPERTY_CREATION_DATE,
    PropertyStreamName = SO_PROPERTY_STREAM_NAME,
    PropertyGenre = SO_PROPERTY_GENRE,
    PropertyMakerNote = SO_PROPERTY_MAKER_NOTE,
    PropertyModel = SO_PROPERTY_MODEL,
    PropertyTitle = SO_PROPERTY_TITLE,
    PropertyProduct = SO_PROPERTY_PRODUCT,
    PropertySource = SO_PROPERTY_SOURCE,
    PropertySoftware = SO_PROPERTY_SOFTWARE,
    PropertyFrameWidth = SO_PROPERTY_FRAME_WIDTH,
    PropertyFrameHeight = SO_PROPERTY_FRAME_HEIGHT,
    PropertyKeywords = SO_PROPERTY_KEYWORDS,
    PropertyRelatedImage = SO_PROPERTY_RELATED_IMAGE,
    PropertyRecordingTime = SO_PROPERTY_RECORDING_TIME,
    PropertyMaker = SO_PROPERTY_MAKER,
    PropertyArchivalLocation = SO_PROPERTY_ARCHIVAL_LOCATION,
    PropertyCommissioned = SO_PROPERTY_COMMISSIONED,
    PropertyCropped = SO_PROPERTY_CROPPED,
    PropertyDimensions = SO_PROPERTY_DIMENSIONS,
    PropertyDotsPerInch = SO_PROPERTY_DOTS_PER_INCH,
    PropertyEngineer = SO_PROPERTY_ENGINEER,
    PropertyLightness = SO_PROPERTY_LIGHTNESS,
    PropertyMedium = SO_PROPERTY_MEDIUM,
    PropertyPalette = SO_PROPERTY_PALETTE,
    PropertySubject = SO_PROPERTY_SUBJECT,
    PropertySharpness = SO_PROPERTY_SHARPNESS,
    PropertySourceForm = SO_PROPERTY_SOURCE_FORM,
    PropertyTechnician = SO_PROPERTY_TECHNICIAN,
    PropertyChannels = SO_PROPERTY_CHANNELS,
    PropertySampleRate = SO_PROPERTY_SAMPLE_RATE
};
#endif

#ifdef __cplusplus
}
#endif

#endif
