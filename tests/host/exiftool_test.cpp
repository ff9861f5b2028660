// Cross-check with an independent reader: for the generated real corpus, the
// bundled samples and the extra corpus when there is one, the texts and
// numbers that `riffmeta --json` reports
// agree with what `exiftool -j` reports for the same files. exiftool runs
// twice, once decoding RIFF texts as UTF-8 and once as its default
// Windows-1252, and each riffmeta text is held against the run that used the
// encoding riffmeta chose for it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>

#include "host_test_util.h"
#include "identify.h"

namespace riffmeta::host::test {
namespace {

using nlohmann::json;

struct Field {
    const char* exiftoolTag; // in exiftool's RIFF group
    const char* riffmetaName;
};
// Title, artist, comment, date, software, channel count, sample rate and
// frame size; the Exif maker, model and user comment of the camera sample.
constexpr Field kFields[] = {
    {"Title", "title"},
    {"Artist", "artist"},
    {"Comment", "comments"},
    {"DateCreated", "creation_date"},
    {"Software", "software"},
    {"NumChannels", "channels"},
    {"SampleRate", "sample_rate"},
    {"ImageWidth", "frame_width"},
    {"ImageHeight", "frame_height"},
    {"Make", "maker"},
    {"Model", "model"},
    {"UserComment", "comments"},
};

// exiftool shows a RIFF date in its own format: "2003-01-30 ..." becomes
// "2003:01:30 ...", and a bare year becomes a number. riffmeta shows the
// text as the file holds it. So dates compare with '-' read as ':'.
std::string DateAsExiftoolShowsIt(std::string text)
{
    for (size_t i = 0; i < text.size() && i < 10; ++i)
        if (text[i] == '-') text[i] = ':';
    return text;
}

std::string AsText(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::map<std::string, json> ExiftoolByFile(const std::vector<std::string>& files, bool utf8)
{
    std::vector<std::string> args = {"-j", "-RIFF:all"};
    if (utf8) args.insert(args.end(), {"-charset", "RIFF=UTF8"});
    args.insert(args.end(), files.begin(), files.end());
    RunResult run = RunProgram("/usr/bin/env", [&] {
        std::vector<std::string> all = {"exiftool"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }());
    std::map<std::string, json> byFile;
    if (run.exitStatus != 0) {
        ADD_FAILURE() << "exiftool did not run (scripts/setup.sh installs it): " << run.err;
        return byFile;
    }
    for (const json& file : json::parse(run.out)) byFile[file["SourceFile"]] = file;
    return byFile;
}

// The first 12 bytes of a file.
std::string Head(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(12, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    return head;
}

bool IsRiffWaveOrAvi(const std::string& head)
{
    return head.size() == 12 && head.starts_with("RIFF") &&
           (head.compare(8, 4, "WAVE") == 0 || head.compare(8, 4, "AVI ") == 0);
}

std::vector<std::string> FilesIn(const std::vector<std::string>& dirs)
{
    std::vector<std::string> files;
    for (const std::string& dir : dirs)
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Compares riffmeta with exiftool on `files`; returns the number of values
// compared.
size_t CompareWithExiftool(const std::vector<std::string>& files)
{
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), files.begin(), files.end());
    RunResult ours = RunProgram(kToolPath, args);
    json results = json::parse(ours.out);
    EXPECT_EQ(results.size(), files.size());
    std::map<std::string, json> utf8 = ExiftoolByFile(files, true);
    std::map<std::string, json> latin = ExiftoolByFile(files, false);
    EXPECT_EQ(utf8.size(), files.size());

    size_t compared = 0;
    for (const json& file : results) {
        std::string path = file["path"];
        if (!file["ok"].get<bool>()) {
            // Only a file of another form (RF64 has 64-bit sizes; exiftool
            // reads it) is refused: the host, by design, hands only RIFF
            // WAVE and AVI forms to the module.
            EXPECT_EQ(file["error"], "RF64 (64-bit WAVE) is not read") << path;
            EXPECT_FALSE(IsRiffWaveOrAvi(Head(path))) << path << ": " << file["error"];
            continue;
        }
        for (const Field& field : kFields) {
            // exiftool keeps one value per tag, the last it met (duplicated
            // INFO lists, the frame size of avih and of the video stream);
            // riffmeta lists every one. The main header's frame size comes
            // first in riffmeta and is the one exiftool shows, so frame sizes
            // compare with the first, texts with the last.
            const json* mine = nullptr;
            bool first = std::string(field.riffmetaName).starts_with("frame_");
            for (const json& property : file["properties"]) {
                if (property["name"] != field.riffmetaName) continue;
                // An Exif user comment is exiftool's UserComment, an INFO
                // comment its Comment; riffmeta gives both number 168.
                bool exifComment = property.contains("charset") && property["charset"] == "unicode";
                if (field.riffmetaName == std::string("comments") &&
                    exifComment != (field.exiftoolTag == std::string("UserComment")))
                    continue;
                if (mine == nullptr || !first) mine = &property;
            }
            const json& reference =
                (mine != nullptr && mine->contains("encoding") && (*mine)["encoding"] == "Windows-1252") ? latin[path]
                                                                                                         : utf8[path];
            bool theirs = reference.contains(field.exiftoolTag);
            EXPECT_EQ(mine != nullptr, theirs) << path << " " << field.riffmetaName;
            if (mine == nullptr || !theirs) continue;
            std::string value = AsText((*mine)["value"]);
            std::string expected = AsText(reference[field.exiftoolTag]);
            if (field.riffmetaName == std::string("creation_date")) value = DateAsExiftoolShowsIt(value);
            EXPECT_EQ(value, expected) << path << " " << field.riffmetaName;
            ++compared;
        }
    }
    return compared;
}

TEST(Exiftool, AgreesOnTheRealCorpusAndTheSamples)
{
    EXPECT_GT(CompareWithExiftool(FilesIn({kCorpusDir, kSamplesDir})), 50u); // the comparison did happen
}

// Other writers' files, when RIFFMETA_EXTRA_CORPUS names a folder that is
// there.
TEST(Exiftool, AgreesOnTheExtraCorpus)
{
    if (kExtraCorpusDir.empty() || !std::filesystem::is_directory(kExtraCorpusDir))
        GTEST_SKIP() << "extra corpus not present (RIFFMETA_EXTRA_CORPUS=\"" << kExtraCorpusDir
                     << "\"): its files are skipped";
    std::vector<std::string> files = FilesIn({kExtraCorpusDir});
    if (files.empty()) GTEST_SKIP() << "extra corpus " << kExtraCorpusDir << " holds no files";
    CompareWithExiftool(files);
    std::printf("compared %zu files of %s with exiftool\n", files.size(), kExtraCorpusDir.c_str());
}

} // namespace
} // namespace riffmeta::host::test
