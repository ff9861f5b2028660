// Four-character codes: four bytes in file order, the first most significant.
// The chunk ids, list types and stream types that the parser compares.
#ifndef RIFFMETA_FOURCC_H
#define RIFFMETA_FOURCC_H

#include <stdint.h>

constexpr uint32_t FourCc(const char (&code)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

constexpr uint32_t kIdRiff = FourCc("RIFF");
constexpr uint32_t kIdRifx = FourCc("RIFX"); // big-endian integers
constexpr uint32_t kIdRf64 = FourCc("RF64"); // 64-bit sizes in ds64
constexpr uint32_t kIdBw64 = FourCc("BW64"); // likewise
constexpr uint32_t kIdDs64 = FourCc("ds64");
constexpr uint32_t kIdList = FourCc("LIST");
constexpr uint32_t kIdFormat = FourCc("fmt ");
constexpr uint32_t kIdData = FourCc("data");
constexpr uint32_t kIdFact = FourCc("fact");
constexpr uint32_t kIdBroadcast = FourCc("bext");
constexpr uint32_t kIdIxml = FourCc("iXML");
constexpr uint32_t kIdId3 = FourCc("id3 ");      // an ID3v2 tag: TagLib's spelling
constexpr uint32_t kIdId3Upper = FourCc("ID3 "); // and other writers'
constexpr uint32_t kListInfo = FourCc("INFO");
constexpr uint32_t kListExif = FourCc("exif");
constexpr uint32_t kListHeader = FourCc("hdrl");
constexpr uint32_t kListStream = FourCc("strl");
constexpr uint32_t kIdMainHeader = FourCc("avih");
constexpr uint32_t kIdStreamHeader = FourCc("strh");
constexpr uint32_t kIdStreamFormat = FourCc("strf");
constexpr uint32_t kIdStreamName = FourCc("strn");
constexpr uint32_t kIdUserComment = FourCc("eucm");
constexpr uint32_t kStreamAudio = FourCc("auds");
constexpr uint32_t kStreamVideo = FourCc("vids");

static_assert(kIdFormat == 0x666D7420, "first byte most significant");

#endif
