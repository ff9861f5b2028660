// The tool on a collection as users keep one (tests/host/make_collection.sh):
// a walk reads the WAVE and AVI files and skips the rest, named files that
// are not WAVE or AVI stay errors with their reasons, standard input from a
// pipe gives what the file gives, --csv read back by Python's csv module
// matches --jsonl, --fields keeps what it names in every form, and the
// streams of AVI files that ffmpeg wrote are told apart.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <sstream>

#include "host_test_util.h"
#include "json_oracle.h"

namespace riffmeta::host::test {
namespace {

const std::string kCollection = RIFFMETA_COLLECTION_DIR;
const std::string kCsvCheck = RIFFMETA_CSV_CHECK;

std::string In(const std::string& name) { return kCollection + "/" + name; }

RunResult Tool(const std::vector<std::string>& args, const std::string& input = {})
{
    return RunProgram(kToolPath, args, input);
}

// Runs `script` with /bin/sh: pipes of real programs (cat, sleep).
RunResult Shell(const std::string& script) { return RunProgram("/bin/sh", {"-c", script}); }

std::string Quoted(const std::string& text) { return "'" + text + "'"; } // paths here hold no quote

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<nlohmann::json> Objects(const std::string& jsonl)
{
    std::vector<nlohmann::json> objects;
    for (const std::string& line : LinesOf(jsonl)) objects.push_back(nlohmann::json::parse(line));
    return objects;
}

std::vector<std::string> PathsOf(const std::string& jsonl)
{
    std::vector<std::string> paths;
    for (const nlohmann::json& object : Objects(jsonl)) paths.push_back(object["path"]);
    return paths;
}

uint64_t SizeOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return static_cast<uint64_t>(status.st_size);
}

// The files that are not WAVE or AVI, with their reasons and kinds.
struct Unreadable {
    std::string name;
    std::string reason;
    std::string kind;
};
const Unreadable kUnreadable[] = {
    {"docs/readme.txt", "not a RIFF file", "not_riff"},
    {"music/cut.wav", "too short for a RIFF header: 11 bytes", "short"},
    {"music/empty.wav", "empty file", "empty"},
    {"pictures/blue.jpg", "not a RIFF file", "not_riff"},
    {"pictures/green.webp", "RIFF form 'WEBP' is neither WAVE nor AVI", "other_riff"},
    {"pictures/red.png", "not a RIFF file", "not_riff"},
};
// Read as WAVE, but not with --base-properties: the base set has no RIFX or
// RF64, so the tool refuses them as it always did.
const Unreadable kBaseUnreadable[] = {
    {"music/big-endian.wav", "big-endian RIFX is not read", "rifx"},
    {"music/long.wav", "RF64 (64-bit WAVE) is not read", "rf64"},
};
const std::vector<std::string> kReadable = {"music/big-endian.wav", "music/long.wav",       "music/mono.wav",
                                            "music/tone.wav",       "video/audio-only.avi", "video/two-video.avi",
                                            "video/video-two-audio.avi"};

std::vector<std::string> ReadablePaths(bool base = false)
{
    std::vector<std::string> paths;
    for (const std::string& name : kReadable) {
        bool refused = false;
        for (const Unreadable& u : kBaseUnreadable) refused = refused || u.name == name;
        if (!base || !refused) paths.push_back(In(name));
    }
    return paths;
}

TEST(Collection, AWalkReadsWhatItCanAndSkipsTheRest)
{
    std::vector<std::string> listed;
    for (const Unreadable& u : kUnreadable) listed.push_back("riffmeta: " + In(u.name) + ": skipped: " + u.reason);
    std::vector<std::string> verbose = listed;
    verbose.push_back("riffmeta: 6 files skipped: not WAVE or AVI");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> errLines;
        bool base = false;
    } cases[] = {
        {{"--jsonl", kCollection}, {"riffmeta: 6 files skipped: not WAVE or AVI (--verbose lists them)"}},
        {{"--jsonl", "-j1", kCollection}, {"riffmeta: 6 files skipped: not WAVE or AVI (--verbose lists them)"}},
        {{"--jsonl", "--verbose", kCollection}, verbose},
        {{"--jsonl", "-v", "-j3", kCollection + "/"}, verbose},
        {{"--jsonl", In("pictures")}, {"riffmeta: 3 files skipped: not WAVE or AVI (--verbose lists them)"}},
        {{"--jsonl", In("video")}, {}},
        {{"--jsonl", "--base-properties", kCollection},
         {"riffmeta: 8 files skipped: not WAVE or AVI (--verbose lists them)"},
         true},
    };
    for (const Case& c : cases) {
        RunResult run = Tool(c.args);
        std::string what = c.args.back() + (c.args.size() > 2 ? " " + c.args[1] : "");
        EXPECT_EQ(run.exitStatus, 0) << what;
        EXPECT_EQ(LinesOf(run.err), c.errLines) << what;
        // Only the files read have objects, in walk order.
        std::vector<std::string> expected;
        for (const std::string& path : ReadablePaths(c.base)) {
            if (path.starts_with(c.args.back())) expected.push_back(path);
        }
        EXPECT_EQ(PathsOf(run.out), expected) << what;
    }
    RunResult readable = Tool({kCollection});
    EXPECT_EQ(readable.exitStatus, 0);
    for (const std::string& path : ReadablePaths()) EXPECT_NE(readable.out.find(path + "\n"), std::string::npos);
    for (const Unreadable& u : kUnreadable) EXPECT_EQ(readable.out.find(u.name), std::string::npos) << u.name;
}

TEST(Collection, NamedFilesThatAreNotWaveOrAviAreErrorsWithTheirReasons)
{
    std::vector<std::string> args = {"--jsonl"};
    std::vector<std::string> errLines;
    for (const Unreadable& u : kUnreadable) {
        args.push_back(In(u.name));
        errLines.push_back("riffmeta: " + In(u.name) + ": " + u.reason);
    }
    RunResult run = Tool(args);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(LinesOf(run.err), errLines);
    // RIFX and RF64 only with the base set.
    std::vector<std::string> baseArgs = {"--base-properties"};
    std::vector<std::string> baseErrLines;
    for (const Unreadable& u : kBaseUnreadable) {
        baseArgs.push_back(In(u.name));
        baseErrLines.push_back("riffmeta: " + In(u.name) + ": " + u.reason);
    }
    RunResult base = Tool(baseArgs);
    EXPECT_EQ(base.exitStatus, 1);
    EXPECT_EQ(LinesOf(base.err), baseErrLines);
    std::vector<nlohmann::json> objects = Objects(run.out);
    ASSERT_EQ(objects.size(), std::size(kUnreadable));
    for (size_t i = 0; i < objects.size(); ++i) {
        const nlohmann::json& object = objects[i];
        EXPECT_EQ(object["ok"], false);
        EXPECT_EQ(object["error"], kUnreadable[i].reason);
        EXPECT_EQ(object["size"], SizeOf(In(kUnreadable[i].name))) << "the size of an error object, when known";
        EXPECT_EQ(object["type"], nullptr);
        if (object.contains("error_kind")) {
            EXPECT_EQ(object["error_kind"], kUnreadable[i].kind);
        }
    }
    // The same from a list; a file that cannot be opened has no size.
    std::string list;
    for (const Unreadable& u : kUnreadable) list += In(u.name) + "\n";
    list += In("missing.wav") + "\n";
    RunResult listed = Tool({"--jsonl", "--files-from", "-"}, list);
    EXPECT_EQ(listed.exitStatus, 1);
    EXPECT_EQ(LinesOf(listed.err).size(), std::size(kUnreadable) + 1);
    std::vector<nlohmann::json> fromList = Objects(listed.out);
    ASSERT_EQ(fromList.size(), std::size(kUnreadable) + 1);
    EXPECT_EQ(fromList.back()["size"], nullptr);
}

TEST(Collection, SummaryLine)
{
    RunResult run = Tool({"--summary", "--csv", kCollection, In("missing.wav")});
    EXPECT_EQ(run.exitStatus, 1);
    std::vector<std::string> lines = LinesOf(run.err);
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0], "riffmeta: " + In("missing.wav") + ": cannot open: No such file or directory");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(riffmeta: 7 read, 6 skipped, 1 failed, [0-9]+\.[0-9]{2} s)")))
        << lines[1];
    // Nothing skipped, nothing said, unless asked.
    EXPECT_EQ(Tool({In("music/tone.wav")}).err, "");
}

// `-` from a pipe (cat, a writer that pauses between pieces) and from a
// redirected file gives what the file gives, for every file that a reader
// meets: WAVE and AVI, cut short, written to a pipe, and not RIFF at all
// (whose length a pipe does not tell).
TEST(Collection, StandardInputGivesWhatTheFileGives)
{
    std::vector<std::string> files = ReadablePaths();
    for (const Unreadable& u : kUnreadable) files.push_back(In(u.name));
    for (const char* name : {"ffmpeg-cut-short.wav", "ffmpeg-piped.wav", "ffmpeg-named-streams.avi",
                             "ffmpeg-cut-short.avi", "sox-piped.wav"}) {
        std::string path = kCorpusDir + "/" + name;
        if (::access(path.c_str(), R_OK) == 0) files.push_back(path);
    }
    for (const char* name : {"tone.wav", "clip.avi", "camera-exif.avi"}) files.push_back(kSamplesDir + "/" + name);
    ASSERT_GE(files.size(), 16u);
    const std::string tool = Quoted(kToolPath);
    for (const std::string& file : files) {
        RunResult direct = Tool({"--jsonl", file});
        nlohmann::json expected = nlohmann::json::parse(direct.out);
        expected["path"] = "-";
        const std::string f = Quoted(file);
        struct Way {
            const char* what;
            RunResult run;
        } ways[] = {
            {"cat", Shell("cat " + f + " | " + tool + " --jsonl -")},
            {"slow writer", Shell("{ head -c 7 " + f + "; sleep 0.05; head -c 5000 " + f +
                                  " | tail -c +8; sleep 0.05; tail -c +5001 " + f + "; } | " + tool + " --jsonl -")},
            {"redirect", Shell(tool + " --jsonl - < " + f)},
        };
        // A pipe that is no WAVE or AVI by its first bytes is not read on:
        // its length is known only when the first block held all of it.
        nlohmann::json piped = expected;
        if (expected["error_kind"].is_string() && IsFormKind(expected["error_kind"].get<std::string>()) &&
            expected["size"].get<uint64_t>() > kHeadBlockBytes)
            piped["size"] = nullptr;
        for (const Way& way : ways) {
            EXPECT_EQ(way.run.exitStatus, direct.exitStatus) << way.what << " " << file << ": " << way.run.err;
            ASSERT_FALSE(way.run.out.empty()) << way.what << " " << file;
            EXPECT_EQ(nlohmann::json::parse(way.run.out), std::string(way.what) == "redirect" ? expected : piped)
                << way.what << " " << file;
        }
    }
    // Standard input is one file, once.
    RunResult twice = Tool({"-", "-"});
    EXPECT_EQ(twice.exitStatus, 2);
    EXPECT_EQ(LinesOf(twice.err).at(0), "riffmeta: standard input ('-') can be read only once");
    EXPECT_EQ(Tool({"--files-from", "-", "-"}).exitStatus, 2);
    // In a list, "-" is a file of that name.
    RunResult listed = Tool({"--files-from", "-"}, "-\n");
    EXPECT_EQ(listed.exitStatus, 1);
    EXPECT_EQ(LinesOf(listed.err).at(0), "riffmeta: ./-: cannot open: No such file or directory");
}

// Under several workers, each of which reads into a descriptor table of its
// own: standard input, and a descriptor the caller handed down named as
// /dev/fd/3, are read as their files are, in their places among plain paths.
TEST(Collection, StandardInputAndInheritedDescriptorsUnderWorkers)
{
    const std::string tone = kSamplesDir + "/tone.wav";
    const std::string clip = kSamplesDir + "/clip.avi";
    const std::string exif = kSamplesDir + "/camera-exif.avi";
    RunResult direct = Tool({"--jsonl", "-j", "1", tone, clip, exif});
    ASSERT_EQ(direct.exitStatus, 0) << direct.err;
    std::vector<std::string> expected = LinesOf(direct.out);
    ASSERT_EQ(expected.size(), 3u);
    for (int j : {2, 4}) {
        RunResult run = Shell(Quoted(kToolPath) + " --jsonl -j " + std::to_string(j) + " " + Quoted(tone) +
                              " - /dev/fd/3 " + Quoted(tone) + " < " + Quoted(clip) + " 3< " + Quoted(exif));
        ASSERT_EQ(run.exitStatus, 0) << "-j " << j << ": " << run.err;
        std::vector<std::string> lines = LinesOf(run.out);
        ASSERT_EQ(lines.size(), 4u) << "-j " << j;
        nlohmann::json fromStdin = nlohmann::json::parse(expected[1]);
        fromStdin["path"] = "-";
        nlohmann::json fromDescriptor = nlohmann::json::parse(expected[2]);
        fromDescriptor["path"] = "/dev/fd/3";
        EXPECT_EQ(lines[0], expected[0]) << "-j " << j;
        EXPECT_EQ(nlohmann::json::parse(lines[1]), fromStdin) << "-j " << j;
        EXPECT_EQ(nlohmann::json::parse(lines[2]), fromDescriptor) << "-j " << j;
        EXPECT_EQ(lines[3], expected[0]) << "-j " << j;
    }
}

// A stream longer than the kept window: the sample data is read and
// discarded on the way to the INFO list behind it.
TEST(Collection, StandardInputStepsOverLongSampleData)
{
    ScratchDir dir;
    std::string data(3 << 20, '\x11');
    std::string wave = "WAVEfmt " + std::string("\x10\0\0\0\x01\0\x02\0\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0", 20) +
                       "data" + std::string("\0\0\x30\0", 4) + data + "LIST" + std::string("\x10\0\0\0", 4) + "INFO" +
                       "INAM" + std::string("\x04\0\0\0", 4) + "Far" + std::string(1, '\0');
    uint32_t formSize = static_cast<uint32_t>(wave.size());
    std::string file = "RIFF" + std::string(reinterpret_cast<const char*>(&formSize), 4) + wave;
    std::string path = dir.Write("long.wav", file);
    RunResult piped = Shell("cat " + Quoted(path) + " | " + Quoted(kToolPath) + " --jsonl -");
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    nlohmann::json object = nlohmann::json::parse(piped.out);
    EXPECT_EQ(object["size"], file.size());
    EXPECT_EQ(object["truncated"], false);
    ASSERT_EQ(BaseProperties(object).size(), 3u);
    EXPECT_EQ(BaseProperties(object)[2]["value"], "Far");
}

TEST(Collection, CsvReadBackByPythonMatchesJsonl)
{
    ScratchDir dir;
    std::vector<std::string> inputs = {kCollection, kSamplesDir, kCorpusDir};
    struct Case {
        std::vector<std::string> options;
        std::string fields;
    } cases[] = {
        {{}, ""},
        {{"-j1"}, ""},
        {{"--fields", "title,artist,sample_rate,stream1.stream_name,stream3.channels"},
         "title,artist,sample_rate,stream1.stream_name,stream3.channels"},
        // Bare names of stream properties: their file-level column and every stream's.
        {{"--fields", "channels,frame_width,stream_name"}, "channels,frame_width,stream_name"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> csvArgs = {"--csv"};
        std::vector<std::string> jsonlArgs = {"--jsonl"};
        for (const std::string& option : c.options) {
            csvArgs.push_back(option);
            if (option != c.fields && option != "--fields") jsonlArgs.push_back(option);
        }
        csvArgs.insert(csvArgs.end(), inputs.begin(), inputs.end());
        jsonlArgs.insert(jsonlArgs.end(), inputs.begin(), inputs.end());
        RunResult table = Tool(csvArgs);
        RunResult objects = Tool(jsonlArgs);
        EXPECT_EQ(table.exitStatus, objects.exitStatus);
        EXPECT_EQ(table.err, objects.err);
        std::string tablePath = dir.Write("table.csv", table.out);
        std::string objectsPath = dir.Write("objects.jsonl", objects.out);
        std::vector<std::string> check = {kCsvCheck, tablePath, objectsPath};
        if (!c.fields.empty()) check.push_back(c.fields);
        RunResult compared = RunProgram("/usr/bin/python3", check);
        EXPECT_EQ(compared.exitStatus, 0) << c.fields << "\n" << compared.out << compared.err;
    }
    // No file read: the header alone, with the fields' columns.
    RunResult empty = Tool({"--csv", "--fields", "title", In("pictures")});
    EXPECT_EQ(empty.out, "path,type,size,truncated,properties_dropped,cut,incomplete,error,error_kind,title\r\n");
    RunResult none = Tool({"--csv", In("pictures")});
    EXPECT_EQ(none.out, "path,type,size,truncated,properties_dropped,cut,incomplete,error,error_kind\r\n");
}

TEST(Collection, FieldsKeepWhatTheyNameInEveryForm)
{
    const std::string clip = kSamplesDir + "/clip.avi";
    struct Case {
        std::string fields;
        std::vector<std::string> kept; // name@stream of each property kept, in order
    } cases[] = {
        {"title", {"title@-"}},
        {"stream_name", {"stream_name@1", "stream_name@2"}},
        {"stream2.stream_name,title", {"stream_name@2", "title@-"}},
        {"frame_width,channels", {"frame_width@-", "frame_width@1", "channels@2"}},
        {"genre", {}},
    };
    for (const Case& c : cases) {
        RunResult run = Tool({"--jsonl", "--fields", c.fields, clip});
        EXPECT_EQ(run.exitStatus, 0) << c.fields << ": " << run.err;
        std::vector<std::string> kept;
        const nlohmann::json object = nlohmann::json::parse(run.out);
        for (const nlohmann::json& p : object["properties"])
            kept.push_back(p["name"].get<std::string>() + "@" +
                           (p["stream"].is_null() ? "-" : std::to_string(p["stream"].get<int>())));
        EXPECT_EQ(kept, c.kept) << c.fields;
    }
    RunResult readable = Tool({"--fields", "stream2.stream_name,title", clip});
    EXPECT_EQ(readable.out, clip + "\n  type: Windows Video (avi, 1701)\n  size: 1022 bytes\n  stream 2:\n"
                                   "    stream_name: Microphone\n  title: Three frames\n\n");
    RunResult json = Tool({"--json", "--fields", "title", clip});
    EXPECT_EQ(nlohmann::json::parse(json.out).at(0)["properties"].size(), 1u);

    struct Bad {
        std::vector<std::string> args;
        std::string message;
    } bad[] = {
        {{"--fields", "titel", clip}, "riffmeta: --fields: unknown property 'titel'"},
        {{"--fields", "stream1.title", clip}, "riffmeta: --fields: 'title' is not a stream's property"},
        {{"--fields", "", clip}, "riffmeta: --fields needs a list of property names"},
        {{"--trace", "--fields", "title", clip}, "riffmeta: --fields does not apply to --trace"},
        {{"--csv", "--json", clip}, "riffmeta: --json, --jsonl, --csv and --trace exclude each other"},
    };
    for (const Bad& b : bad) {
        RunResult run = Tool(b.args);
        EXPECT_EQ(run.exitStatus, 2) << b.message;
        EXPECT_EQ(run.err.rfind(b.message, 0), 0u) << run.err;
    }
}

// What each property describes, in AVI files ffmpeg wrote from what it was
// given: an audio-only file, two video streams, a video and two audio streams.
TEST(Collection, ScopeAndStreamOfAviFilesThatFfmpegWrote)
{
    struct Case {
        std::string name;
        std::vector<std::string> places; // name=value scope stream, in file order
    } cases[] = {
        {"video/audio-only.avi",
         {"frame_width=0 main_header -", "frame_height=0 main_header -", "channels=2 stream 1",
          "sample_rate=22050 stream 1", "stream_name=Left and right stream 1", "title=Only audio file -"}},
        {"video/two-video.avi",
         {"frame_width=32 main_header -", "frame_height=24 main_header -", "frame_width=64 stream 1",
          "frame_height=48 stream 1", "stream_name=Wide stream 1", "frame_width=32 stream 2",
          "frame_height=24 stream 2", "stream_name=Small stream 2"}},
        {"video/video-two-audio.avi",
         {"frame_width=80 main_header -", "frame_height=60 main_header -", "frame_width=80 stream 1",
          "frame_height=60 stream 1", "channels=1 stream 2", "sample_rate=8000 stream 2", "channels=2 stream 3",
          "sample_rate=16000 stream 3", "stream_name=Second stream 3", "artist=Tester file -"}},
        {"music/tone.wav",
         {"channels=2 file -", "sample_rate=44100 file -", "artist=Zoë file -", "title=Walk, \"quoted\" file -"}},
    };
    for (const Case& c : cases) {
        RunResult run = Tool({"--jsonl", In(c.name)});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        std::vector<std::string> places;
        const nlohmann::json object = nlohmann::json::parse(run.out);
        for (const nlohmann::json& p : BaseProperties(object)) {
            std::string value = p["value"].is_string() ? p["value"].get<std::string>() : p["value"].dump();
            places.push_back(p["name"].get<std::string>() + "=" + value + " " + p["scope"].get<std::string>() + " " +
                             (p["stream"].is_null() ? "-" : p["stream"].dump()));
        }
        EXPECT_EQ(places, c.places) << c.name;
        // The readable form groups the same streams.
        RunResult readable = Tool({In(c.name)});
        size_t streams = 0;
        for (const std::string& line : LinesOf(readable.out)) streams += line.starts_with("  stream ");
        size_t expectedStreams = 0;
        for (const std::string& place : c.places) {
            if (place.ends_with(" stream " + std::to_string(expectedStreams + 1))) ++expectedStreams;
        }
        EXPECT_EQ(streams, expectedStreams) << c.name;
    }
}

} // namespace
} // namespace riffmeta::host::test
