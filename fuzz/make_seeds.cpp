// Writes the fuzzer's seed corpus and dictionary.
//   make_seeds SEED_FOLDER DICTIONARY [CORPUS_FOLDER...]
// Seeds: every builder fixture and every file of each CORPUS_FOLDER (one
// that is not there is said and skipped: the extra corpus is optional), each behind
// a setup byte (see harness.h) for its file type, once with the default
// setup, once with 1 KB buffers, 32-bit positioning, two opens, each
// section run twice and a host object that moves, and once with option 113. Dictionary: the
// four-character codes the parser compares, from the parser's own tables,
// and the two character codes of an Exif user comment.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures.h"
#include "riff/fourcc.h"
#include "riff/riff.h"

namespace {

namespace fs = std::filesystem;

uint8_t SelectorFor(int16_t fileId) { return fileId == VW_FILE_ID_AVI ? 1 : 0; }

bool Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool WriteSeeds(const fs::path& folder, const std::string& name, int16_t fileId, const std::string& bytes)
{
    // 1 KB buffers, 32-bit positioning, opened twice, each section run
    // again, a host object that moves after every Read.
    const uint8_t kOtherSetup = 0x04 | 0x10 | 0x20 | 0x40 | 0x80;
    // Option 113 (with option 112 at 0), so that the RF64, BW64 and RIFX
    // forms and the extended fields are reached.
    const uint8_t kExtendedSetup = 0x0C;
    uint8_t base = SelectorFor(fileId);
    return Write(folder / (name + ".seed"), std::string(1, static_cast<char>(base)) + bytes) &&
           Write(folder / (name + "-other.seed"), std::string(1, static_cast<char>(base | kOtherSetup)) + bytes) &&
           Write(folder / (name + "-extended.seed"), std::string(1, static_cast<char>(base | kExtendedSetup)) + bytes);
}

std::string FourCcText(uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((code >> shift) & 0xFF);
    return text;
}

// A dictionary entry in libFuzzer's syntax, every byte escaped.
std::string Entry(const std::string& name, const std::string& bytes)
{
    std::string line = name + "=\"";
    for (unsigned char byte : bytes) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        line += escaped;
    }
    return line + "\"\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SEED_FOLDER DICTIONARY [CORPUS_FOLDER...]\n", argv[0]);
        return 2;
    }
    fs::path seeds(argv[1]);
    fs::create_directories(seeds);
    int written = 0;
    for (const auto& fixture : riffmeta::fuzz::BuilderFixtures()) {
        if (!WriteSeeds(seeds, "fixture-" + fixture.name, fixture.fileId, fixture.bytes)) return 1;
        ++written;
    }
    // Files over 4 GiB, and whole files read with option 113 (nothing past
    // the head): the sparse form of the fuzz input (setup bits 0-1 at 3).
    auto sparseFixtures = riffmeta::fuzz::SparseFixtures();
    for (auto& fixture : riffmeta::fuzz::Id3Fixtures()) sparseFixtures.push_back(std::move(fixture));
    for (const auto& [name, description] : sparseFixtures) {
        const uint8_t kSparse = 3;
        const uint8_t kOtherSetup = 0x04 | 0x10 | 0x20 | 0x40 | 0x80;
        if (!Write(seeds / (name + ".seed"), std::string(1, static_cast<char>(kSparse)) + description) ||
            !Write(seeds / (name + "-other.seed"),
                   std::string(1, static_cast<char>(kSparse | kOtherSetup)) + description))
            return 1;
        ++written;
    }
    for (int folder = 3; folder < argc; ++folder) {
        if (!fs::is_directory(argv[folder])) {
            std::printf("%s not present: its files skipped\n", argv[folder]);
            continue;
        }
        for (const auto& entry : fs::directory_iterator(argv[folder])) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            int16_t fileId = entry.path().extension() == ".avi" ? VW_FILE_ID_AVI : VW_FILE_ID_WAVE;
            // Numbered by folder: two corpora may hold files of one name.
            std::string name = "real" + std::to_string(folder - 2) + "-" + entry.path().stem().string();
            if (!WriteSeeds(seeds, name, fileId, bytes)) return 1;
            ++written;
        }
    }

    std::string dictionary = "# Four-character codes the parser compares, and the user comment's character codes.\n";
    const uint32_t kStructureCodes[] = {kIdList,        kIdFormat,     kListInfo,       kListExif,       kListHeader,
                                        kListStream,    kIdMainHeader, kIdStreamHeader, kIdStreamFormat, kIdStreamName,
                                        kIdUserComment, kStreamAudio,  kStreamVideo,    kIdRiff,         FourCc("WAVE"),
                                        FourCc("AVI "), kIdRifx,       kIdRf64,         kIdBw64,         kIdDs64,
                                        kIdData,        kIdFact,       kIdBroadcast,    kIdIxml};
    for (uint32_t code : kStructureCodes) dictionary += Entry("code_" + std::to_string(code), FourCcText(code));
    for (const TextEntry& entry : kInfoEntries)
        dictionary += Entry("info_" + std::to_string(entry.id), FourCcText(entry.id));
    for (const TextEntry& entry : kExifEntries)
        dictionary += Entry("exif_" + std::to_string(entry.id), FourCcText(entry.id));
    dictionary += Entry("charcode_jis", std::string("JIS\0\0\0\0\0", 8));
    dictionary += Entry("charcode_unicode", std::string("UNICODE\0", 8));
    dictionary += Entry("id3_chunk", "id3 ");
    dictionary += Entry("id3_magic", "ID3\x04");
    for (const char* frame : {"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TDRC", "TCON", "COMM", "TCOM", "TPE2"})
        dictionary += Entry(std::string("id3_") + frame, frame);
    // Sizes that wrap or nearly wrap 32-bit sums.
    dictionary += Entry("size_max", std::string("\xFF\xFF\xFF\xFF", 4));
    dictionary += Entry("size_max_odd", std::string("\xF7\xFF\xFF\xFF", 4));
    // A data chunk at 36 that ends 4 bytes below 4 GiB, as in the sparse seeds.
    dictionary += Entry("size_to_4g", std::string("\xD0\xFF\xFF\xFF", 4));
    if (!Write(argv[2], dictionary)) return 1;
    std::printf("%d seed files (two or three setups each), dictionary %s\n", written, argv[2]);
    return 0;
}
