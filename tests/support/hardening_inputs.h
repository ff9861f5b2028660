// The documents that the hardening tests run: every file of the real corpus
// and every builder fixture, with the host file type each is opened as.
#ifndef RIFFMETA_TESTS_HARDENING_INPUTS_H
#define RIFFMETA_TESTS_HARDENING_INPUTS_H

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures.h"

namespace riffmeta::hardening {

struct Document {
    std::string name;
    int16_t fileId;
    std::string bytes;
};

// How GoogleTest names a document in its output.
inline void PrintTo(const Document& doc, std::ostream* out) { *out << doc.name; }

inline std::vector<Document> CorpusDocuments()
{
    std::vector<Document> out;
    for (const auto& entry : std::filesystem::directory_iterator(RIFFMETA_CORPUS_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int16_t fileId = entry.path().extension() == ".avi" ? VW_FILE_ID_AVI : VW_FILE_ID_WAVE;
        out.push_back({"real/" + entry.path().filename().string(), fileId, std::move(bytes)});
    }
    std::sort(out.begin(), out.end(), [](const Document& a, const Document& b) { return a.name < b.name; });
    return out;
}

inline std::vector<Document> AllDocuments()
{
    std::vector<Document> out = CorpusDocuments();
    for (auto& fixture : fuzz::BuilderFixtures())
        out.push_back({"fixture/" + fixture.name, fixture.fileId, std::move(fixture.bytes)});
    return out;
}

} // namespace riffmeta::hardening

#endif
