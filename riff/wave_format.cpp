// The fields of a WAVE format beyond the channel count and sample rate, the
// fact chunk's sample count and the data chunk's size. Each number is
// emitted as the file stores it; what follows from them (a codec's name,
// the sample frames, a duration) is the host's to derive.
#include "riff/wave_format.h"

#include "output/emit.h"
#include "riff/audio_format.h"
#include "riff/fourcc.h"

namespace {

// Data offsets of the format's fields (the published WAVE format, and its
// extensible form).
constexpr uint32_t kByteRateOffset = 8;
constexpr uint32_t kBlockAlignOffset = 12;
constexpr uint32_t kBitsOffset = 14;
constexpr uint32_t kExtensionSizeOffset = 16;
constexpr uint32_t kValidBitsOffset = 18;
constexpr uint32_t kChannelMaskOffset = 20;
constexpr uint32_t kSubformatOffset = 24;
constexpr uint32_t kSubformatSize = 16;
constexpr uint32_t kExtensibleExtensionSize = 22;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// The bytes after a subformat GUID's format tag (its first two bytes, stored
// little-endian) in every subformat that stands for a format tag.
constexpr uint8_t kSubformatTail[kSubformatSize - 2] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Reads the fields from data offset 8 on, in file order, each only while it
// lies inside the chunk and the file; emits them after the format tag.
void ReadFormatExtras(uint32_t dataSize, uint16_t formatTag, uint16_t endsBefore, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    auto inFile = [&] { return BufEndOfFileCount(stream) == endsBefore; };
    if (!FieldInChunk(kByteRateOffset, 4, dataSize)) return;
    uint32_t byteRate = BufReadDword(stream);
    if (!inFile()) return;
    PutNumberProperty(SO_PROPERTY_BYTE_RATE, byteRate, proc);
    if (!FieldInChunk(kBlockAlignOffset, 2, dataSize)) return;
    uint32_t blockAlign = BufReadWord(stream);
    if (!inFile()) return;
    PutNumberProperty(SO_PROPERTY_BLOCK_ALIGN, blockAlign, proc);
    if (!FieldInChunk(kBitsOffset, 2, dataSize)) return;
    uint32_t bits = BufReadWord(stream);
    if (!inFile()) return;
    PutNumberProperty(SO_PROPERTY_BITS_PER_SAMPLE, bits, proc);

    // The extensible format's extension, only when it is whole.
    if (formatTag != kFormatExtensible || !FieldInChunk(kSubformatOffset, kSubformatSize, dataSize)) return;
    uint32_t extensionSize = BufReadWord(stream);
    if (!inFile() || extensionSize < kExtensibleExtensionSize) return;
    uint32_t validBits = BufReadWord(stream);
    uint32_t channelMask = BufReadDword(stream);
    uint32_t subformatTag = BufReadWord(stream);
    bool standardTail = true;
    for (uint8_t expected : kSubformatTail)
        if (BufGetByte(stream) != expected) standardTail = false;
    if (!inFile()) return;
    PutNumberProperty(SO_PROPERTY_VALID_BITS_PER_SAMPLE, validBits, proc);
    PutNumberProperty(SO_PROPERTY_CHANNEL_MASK, channelMask, proc);
    if (standardTail) PutNumberProperty(SO_PROPERTY_SUBFORMAT_TAG, subformatTag, proc);
}

static_assert(kValidBitsOffset == kExtensionSizeOffset + 2 && kChannelMaskOffset == kValidBitsOffset + 2 &&
                  kSubformatOffset == kChannelMaskOffset + 4,
              "the extension's fields are read in turn");

} // namespace

int16_t ParseWaveFormat(uint32_t dataSize, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    if (!FieldInChunk(0, 2, dataSize)) return 0;
    uint16_t endsBefore = BufEndOfFileCount(stream);
    uint16_t formatTag = BufReadWord(stream);
    bool formatTagInFile = BufEndOfFileCount(stream) == endsBefore;
    // The channel count and sample rate go out first, as without the option.
    if (FieldInChunk(kAudioChannelsOffset, 2, dataSize)) ReadAudioFields(dataSize, proc);
    if (!formatTagInFile) return 0;
    PutNumberProperty(SO_PROPERTY_FORMAT_TAG, formatTag, proc);
    ReadFormatExtras(dataSize, formatTag, endsBefore, proc);
    return 0;
}

void ParseWaveChunk(const ChunkHeader* chunk, FilterProc* proc)
{
    BufStream* stream = proc->stream;
    if (chunk->id == kIdData) {
        // The sample data that the file holds: a file cut short, or written
        // to a pipe with a size never filled in, has less than it declares.
        // An RF64 data size may pass 32 bits, and with it the file's length.
        int64_t start = BufTell64(stream);
        uint64_t size = chunk->size;
        if (size == kSizeInDs64 && proc->ds64DataSize != kNoDs64Size) {
            size = proc->ds64DataSize;
            proc->ds64DataSize = kNoDs64Size; // the form's one data chunk
        }
        int64_t fileLength = proc->fileSize;
        if (start >= fileLength || static_cast<uint64_t>(fileLength - start) < size)
            fileLength = BufFileLength64(stream, proc->fileSize);
        if (fileLength < 0) return; // longer than 2^32 - 1, by how much is not known
        if (start >= fileLength) {
            size = 0;
        } else if (static_cast<uint64_t>(fileLength - start) < size) {
            size = static_cast<uint64_t>(fileLength - start);
        }
        PutWideNumberProperty(SO_PROPERTY_DATA_SIZE, size, proc);
    } else if (chunk->id == kIdFact && FieldInChunk(0, 4, chunk->size)) {
        uint16_t endsBefore = BufEndOfFileCount(stream);
        uint32_t samples = BufReadDword(stream);
        if (BufEndOfFileCount(stream) == endsBefore) PutNumberProperty(SO_PROPERTY_FACT_SAMPLES, samples, proc);
    }
}
