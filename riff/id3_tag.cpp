// The ID3v2 tag of a WAVE form. The tag is read as it streams by: its
// unsynchronisation (a 0x00 stuffed after every 0xFF) is undone byte by
// byte, and each text goes out in 16-bit units under the Unicode character
// set, whatever its encoding, so that the host never has to guess between
// ISO-8859-1, UTF-16 and UTF-8. Frames that are not read are seeked over
// (a cover picture can be megabytes), except inside a tag unsynchronised
// as a whole, whose frame sizes count the bytes after the undoing.
#include "riff/id3_tag.h"

#include "output/emit.h"
#include "output/so_table.h"
#include "riff/fourcc.h"

namespace {

constexpr uint32_t ThreeCc(const char (&code)[4])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2]));
}

struct Id3Frame {
    uint32_t id;
    uint32_t propertyNumber;
};

// Frame ids of versions 2.3 and 2.4. Both date frames are taken in either
// version: writers mix them.
const Id3Frame kFrames[] = {
    {FourCc("TIT2"), SO_PROPERTY_ID3_TITLE},    {FourCc("TPE1"), SO_PROPERTY_ID3_ARTIST},
    {FourCc("TALB"), SO_PROPERTY_ID3_ALBUM},    {FourCc("TRCK"), SO_PROPERTY_ID3_TRACK},
    {FourCc("TYER"), SO_PROPERTY_ID3_DATE},     {FourCc("TDRC"), SO_PROPERTY_ID3_DATE},
    {FourCc("TCON"), SO_PROPERTY_ID3_GENRE},    {FourCc("COMM"), SO_PROPERTY_ID3_COMMENTS},
    {FourCc("TCOM"), SO_PROPERTY_ID3_COMPOSER}, {FourCc("TPE2"), SO_PROPERTY_ID3_ALBUM_ARTIST},
};
// The same frames in version 2.2's three-character ids.
const Id3Frame kFrames22[] = {
    {ThreeCc("TT2"), SO_PROPERTY_ID3_TITLE},        {ThreeCc("TP1"), SO_PROPERTY_ID3_ARTIST},
    {ThreeCc("TAL"), SO_PROPERTY_ID3_ALBUM},        {ThreeCc("TRK"), SO_PROPERTY_ID3_TRACK},
    {ThreeCc("TYE"), SO_PROPERTY_ID3_DATE},         {ThreeCc("TCO"), SO_PROPERTY_ID3_GENRE},
    {ThreeCc("COM"), SO_PROPERTY_ID3_COMMENTS},      {ThreeCc("TCM"), SO_PROPERTY_ID3_COMPOSER},
    {ThreeCc("TP2"), SO_PROPERTY_ID3_ALBUM_ARTIST},
};

constexpr uint32_t kTagHeaderBytes = 10;
constexpr uint8_t kTagUnsynchronised = 0x80;
constexpr uint8_t kTagExtendedHeader = 0x40;
constexpr uint8_t kTag22Compressed = 0x40; // a scheme was never defined: the tag cannot be read
// Format flags, the frame header's last byte.
constexpr uint8_t kFrame23Compressed = 0x80;
constexpr uint8_t kFrame23Encrypted = 0x40;
constexpr uint8_t kFrame23Grouped = 0x20; // one group byte before the data
constexpr uint8_t kFrame24Grouped = 0x40; // one group byte
constexpr uint8_t kFrame24Compressed = 0x08;
constexpr uint8_t kFrame24Encrypted = 0x04; // one method byte
constexpr uint8_t kFrame24Unsynchronised = 0x02;
constexpr uint8_t kFrame24DataLength = 0x01; // a 4-byte length before the data

// The reader's two ends besides a byte: every declared byte of the frame (or
// header) is read; or the chunk, the tag or the file ended first.
constexpr int16_t kId3Cut = kBufEndOfFile;
constexpr int16_t kId3End = -2;

struct Id3Reader {
    BufStream* stream;
    int64_t limit;     // the first position not to read: the end of the tag, the chunk or the file
    uint32_t left;     // bytes of the current frame (or header) not yet read
    bool countsStored; // `left` counts the bytes as stored (2.4 frames), else as delivered
    bool unsync;       // a 0x00 after a 0xFF is dropped
    bool afterFF;      // the last stored byte was 0xFF
};

int16_t NextByte(Id3Reader* r)
{
    while (r->left != 0) {
        if (BufTell64(r->stream) >= r->limit) return kId3Cut;
        int16_t byte = BufGetByte(r->stream);
        if (byte == kBufEndOfFile) {
            r->limit = 0; // a failed Read is the file's end: nothing after it is the tag's
            return kId3Cut;
        }
        bool stuffed = r->unsync && r->afterFF && byte == 0;
        r->afterFF = byte == 0xFF;
        if (r->countsStored || !stuffed) --r->left;
        if (!stuffed) return byte;
    }
    return kId3End;
}

// Reads `count` (at most 4) bytes as a big-endian number of `bitsPerByte`
// bits each. False when they are not all there, or when a syncsafe byte
// (7 bits) has its top bit set: such a number is not the tag's.
bool ReadNumber(Id3Reader* r, int count, int bitsPerByte, uint32_t* value)
{
    *value = 0;
    for (int i = 0; i < count; ++i) {
        int16_t byte = NextByte(r);
        if (byte < 0 || byte >> bitsPerByte != 0) return false;
        *value = *value << bitsPerByte | static_cast<uint32_t>(byte);
    }
    return true;
}

// Steps over the rest of the frame or header. False when the tag's frames
// end there: its end is past the limit, or a seek failed.
bool SkipRest(Id3Reader* r)
{
    if (r->unsync && !r->countsStored) {
        // Sizes count the bytes after the undoing: only reading tells where.
        int16_t byte;
        while ((byte = NextByte(r)) >= 0) {}
        return byte == kId3End;
    }
    int64_t target = BufTell64(r->stream) + r->left;
    if (target > r->limit) return false;
    r->left = 0;
    return BufSeek(r->stream, static_cast<uint32_t>(target), HOST_IO_SEEK_SET) == 0;
}

// A text's characters, in the frame's encoding byte: 0 ISO-8859-1, 1
// UTF-16 with a byte order mark before each value, 2 UTF-16 big-endian,
// 3 UTF-8.
constexpr int16_t kEncodingLatin1 = 0;
constexpr int16_t kEncodingUtf16 = 1;
constexpr int16_t kEncodingUtf16BE = 2;
constexpr int16_t kEncodingUtf8 = 3;
constexpr int32_t kReplacement = 0xFFFD;
constexpr int16_t kNoPending = -3;

struct TextReader {
    Id3Reader* reader;
    int16_t encoding;
    bool bigEndian;  // of the UTF-16 value being read
    bool valueStart; // the next character is a value's first: a byte order mark may stand there
    int16_t pending; // a byte (or end) read past a broken UTF-8 sequence, still to be taken
};

int16_t TakeByte(TextReader* t)
{
    if (t->pending == kNoPending) return NextByte(t->reader);
    int16_t byte = t->pending;
    t->pending = kNoPending;
    return byte;
}

// The next UTF-8 character. A broken sequence is U+FFFD, and the byte that
// broke it is taken again; one cut by the chunk, the tag or the file is lost.
int32_t NextUtf8(TextReader* t)
{
    int16_t lead = TakeByte(t);
    if (lead < 0x80) return lead; // an ASCII character, a terminator or an end
    int more;
    int32_t least;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        least = 0x10000;
    } else {
        return kReplacement;
    }
    int32_t code = lead & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        int16_t byte = TakeByte(t);
        if (byte == kId3Cut) return kId3Cut;
        if (byte < 0 || (byte & 0xC0) != 0x80) {
            t->pending = byte;
            return kReplacement;
        }
        code = code << 6 | (byte & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
    return code;
}

// The next character: a code point (UTF-16 input gives its units as they
// are, surrogates included), 0 for a terminator, or kId3End / kId3Cut.
int32_t NextCharacter(TextReader* t)
{
    if (t->encoding == kEncodingLatin1) return NextByte(t->reader);
    if (t->encoding == kEncodingUtf8) return NextUtf8(t);
    for (;;) {
        int16_t first = NextByte(t->reader);
        if (first < 0) return first;
        int16_t second = NextByte(t->reader);
        if (second == kId3End) return kReplacement; // an odd byte at the frame's end
        if (second < 0) return second;              // a unit cut short is lost
        uint16_t unit =
            t->bigEndian ? static_cast<uint16_t>(first << 8 | second) : static_cast<uint16_t>(second << 8 | first);
        bool atStart = t->valueStart;
        t->valueStart = false;
        if (atStart && (unit == 0xFEFF || unit == 0xFFFE)) {
            // A byte order mark read in the wrong order is the other one.
            if (unit == 0xFFFE) t->bigEndian = !t->bigEndian;
            continue;
        }
        return unit;
    }
}

// The frame's text, at its encoding byte. Every value of a 2.4 text frame
// is a text property of its own (the values are separated by terminators);
// before 2.4, and in a comment, what follows the first terminator is not
// text. Empty values after the first are dropped.
void EmitFrameText(uint32_t propertyNumber, bool multiValued, Id3Reader* r, FilterProc* proc)
{
    int16_t encoding = NextByte(r);
    if (encoding < kEncodingLatin1 || encoding > kEncodingUtf8) return; // no encoding known: no text
    // UTF-16 without a byte order mark is taken as little-endian, as the
    // writers that omit it write it.
    TextReader t = {r, encoding, encoding == kEncodingUtf16BE, true, kNoPending};
    int32_t character;
    if (propertyNumber == SO_PROPERTY_ID3_COMMENTS) {
        // The language, then a short description that says which comment
        // it is, not what it says.
        for (int i = 0; i < 3; ++i)
            if (NextByte(r) < 0) return;
        while ((character = NextCharacter(&t)) > 0) {}
        if (character < 0) return;
        t.valueStart = true;
        t.bigEndian = encoding == kEncodingUtf16BE;
        multiValued = false;
    }
    CallSoCharSet(proc, SO_CHARSET_UNICODE);
    PropertyTag tag;
    PutTextBegin(&tag, propertyNumber, proc);
    bool open = true;
    while ((character = NextCharacter(&t)) >= 0) {
        if (character == 0) {
            if (!multiValued) break;
            if (open) PutTextEnd(&tag, proc);
            open = false;
            t.valueStart = true;
            t.bigEndian = encoding == kEncodingUtf16BE;
            continue;
        }
        if (!open) {
            PutTextBegin(&tag, propertyNumber, proc);
            open = true;
        }
        if (character > 0xFFFF) {
            character -= 0x10000;
            PutTextChar(static_cast<uint16_t>(0xD800 + (character >> 10)), proc);
            PutTextChar(static_cast<uint16_t>(0xDC00 + (character & 0x3FF)), proc);
        } else {
            PutTextChar(static_cast<uint16_t>(character), proc);
        }
    }
    if (open) {
        PutTextEnd(&tag, proc);
        if (character == kId3Cut) PutTextCut(r->left, proc);
    }
    // Set the host back, or the texts after the tag would be read as units.
    CallSoCharSet(proc, SO_CHARSET_DEFAULT);
}

uint32_t FindFrame(const Id3Frame* frames, int count, uint32_t id)
{
    for (int i = 0; i < count; ++i)
        if (frames[i].id == id) return frames[i].propertyNumber;
    return 0;
}

bool IsFrameIdByte(int16_t byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'); }

// The frames from the reader's position to the tag's end. Returns at
// padding, at an id or a size that is not a frame's, and at a frame that
// would pass the tag's declared end (a size that lies): nothing of it is
// emitted, and nothing after it is looked for.
void ParseFrames(uint8_t version, bool tagUnsync, int64_t tagEnd, Id3Reader* r, FilterProc* proc)
{
    const int idBytes = version == 2 ? 3 : 4;
    const int sizeBytes = version == 2 ? 3 : 4;
    for (;;) {
        // Before 2.4 the frame headers are part of what a tag's
        // unsynchronisation covers; in 2.4 only a frame's data can be.
        r->unsync = tagUnsync && version < 4;
        if (version == 4) r->afterFF = false;
        r->countsStored = false;
        r->left = static_cast<uint32_t>(idBytes + sizeBytes + (version == 2 ? 0 : 2));
        uint32_t id = 0;
        for (int i = 0; i < idBytes; ++i) {
            int16_t byte = NextByte(r);
            if (!IsFrameIdByte(byte)) return; // padding (zeros), the end, or not a frame
            id = id << 8 | static_cast<uint32_t>(byte);
        }
        uint32_t size;
        if (!ReadNumber(r, sizeBytes, version == 4 ? 7 : 8, &size)) return;
        uint8_t formatFlags = 0;
        if (version > 2) {
            uint32_t flags;
            if (!ReadNumber(r, 2, 8, &flags)) return;
            formatFlags = static_cast<uint8_t>(flags);
        }
        if (size > tagEnd - BufTell64(r->stream)) return;

        uint32_t propertyNumber = version == 2 ? FindFrame(kFrames22, sizeof kFrames22 / sizeof *kFrames22, id)
                                               : FindFrame(kFrames, sizeof kFrames / sizeof *kFrames, id);
        uint32_t extraBytes = 0;
        bool readable = true;
        r->left = size;
        if (version == 3) {
            readable = (formatFlags & (kFrame23Compressed | kFrame23Encrypted)) == 0;
            if (formatFlags & kFrame23Grouped) extraBytes = 1;
        } else if (version == 4) {
            readable = (formatFlags & (kFrame24Compressed | kFrame24Encrypted)) == 0;
            extraBytes = (formatFlags & kFrame24Grouped ? 1 : 0) + (formatFlags & kFrame24DataLength ? 4 : 0);
            r->countsStored = true;
            r->unsync = tagUnsync || (formatFlags & kFrame24Unsynchronised) != 0;
        }
        if (propertyNumber != 0 && readable) {
            bool whole = true;
            for (uint32_t i = 0; i < extraBytes && whole; ++i) whole = NextByte(r) >= 0;
            if (whole)
                EmitFrameText(propertyNumber, version == 4 && propertyNumber != SO_PROPERTY_ID3_COMMENTS, r, proc);
        }
        if (!SkipRest(r)) return;
    }
}

} // namespace

void ParseId3Chunk(const ChunkHeader* chunk, uint32_t formEnd, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    int64_t chunkEnd = BufTell64(stream) + chunk->size;
    Id3Reader r = {stream, chunkEnd < formEnd ? chunkEnd : formEnd, kTagHeaderBytes, false, false, false};
    uint8_t header[kTagHeaderBytes - 4];
    for (uint8_t& byte : header) {
        int16_t value = NextByte(&r);
        if (value < 0) return;
        byte = static_cast<uint8_t>(value);
    }
    uint8_t version = header[3];
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3' || version < 2 || version > 4) return;
    uint32_t tagSize;
    if (!ReadNumber(&r, 4, 7, &tagSize)) return;
    uint8_t flags = header[5];
    if (version == 2 && (flags & kTag22Compressed)) return;
    int64_t tagEnd = BufTell64(stream) + tagSize;
    if (tagEnd < r.limit) r.limit = tagEnd;
    bool tagUnsync = (flags & kTagUnsynchronised) != 0;

    if (version > 2 && (flags & kTagExtendedHeader)) {
        // Stepped over: its size counts itself in 2.4 (syncsafe), not in 2.3.
        r.unsync = tagUnsync && version == 3;
        r.left = 4;
        uint32_t extendedSize;
        if (!ReadNumber(&r, 4, version == 4 ? 7 : 8, &extendedSize)) return;
        if (version == 4) {
            if (extendedSize < 6) return;
            extendedSize -= 4;
        }
        if (extendedSize > tagEnd - BufTell64(stream)) return;
        r.left = extendedSize;
        if (!SkipRest(&r)) return;
    }
    ParseFrames(version, tagUnsync, tagEnd, &r, proc);
}
