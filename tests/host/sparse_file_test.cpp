// Files over 4 GiB, written sparse (a few KB on disk): the host library and
// the tool read them to the end of what 32-bit positions reach and stop,
// from a path and from standard input redirected from the file. A walk that
// took a chunk's end from a position cut to 32 bits went back into the file
// and never ended.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "host_test_util.h"
#include "riff_builder.h"

extern char** environ;

namespace riffmeta::host::test {
namespace {

using namespace riffmeta::test; // the RIFF builder

constexpr int64_t k4GiB = int64_t{1} << 32;

struct Piece {
    int64_t at;
    std::string bytes;
};

// A sparse file of `size` bytes holding `pieces`, zeros elsewhere; empty
// when the folder's file system would store the zeros.
std::string WriteSparse(const ScratchDir& dir, const std::string& name, int64_t size, const std::vector<Piece>& pieces)
{
    std::string path = dir.path() + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return {};
    bool written = ::ftruncate(fd, size) == 0;
    for (const Piece& piece : pieces)
        written = written && ::pwrite(fd, piece.bytes.data(), piece.bytes.size(), piece.at) ==
                                 static_cast<ssize_t>(piece.bytes.size());
    struct stat status {};
    written = written && ::fstat(fd, &status) == 0 && status.st_blocks * 512 < (int64_t{1} << 20);
    ::close(fd);
    return written ? path : std::string();
}

// The form of the largest size, its format chunk, and a data chunk up to
// `dataEnd`.
Piece Head(uint32_t dataEnd)
{
    return {0, Bytes("RIFF") + Le32(0xFFFFFFFF) + "WAVE" + Chunk("fmt ", Fmt(2, 44100)) + "data" + Le32(dataEnd - 44)};
}

// The file: 4 GiB + 60 bytes, a chunk header from 2^32 - 4 on.
std::vector<Piece> HeaderAcross4GiB()
{
    return {Head(0xFFFFFFFC), {0xFFFFFFFC, List("INFO", Chunk("INAM", Z("Past")))}};
}

struct ToolRun {
    bool finished = false; // within the time allowed; killed otherwise
    int exitStatus = -1;
    std::string out;
};

// The tool with standard input opened on `input`, its output in a file; killed
// when it runs longer than `limit`.
ToolRun RunToolWithin(const std::vector<std::string>& args, const std::string& input, const ScratchDir& dir,
                      std::chrono::seconds limit)
{
    std::string outPath = dir.path() + "/tool.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv = {kToolPath};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    ToolRun run;
    int spawned = posix_spawn(&pid, kToolPath.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!run.finished) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            run.finished = true;
        } else if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (run.finished && WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    std::ifstream in(outPath);
    std::stringstream text;
    text << in.rdbuf();
    run.out = text.str();
    return run;
}

// The properties of each JSON line, as "number=value".
std::vector<std::vector<std::string>> PropertiesOfLines(const std::string& out)
{
    std::vector<std::vector<std::string>> files;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        nlohmann::json object = nlohmann::json::parse(line);
        EXPECT_TRUE(object["ok"].get<bool>()) << line;
        std::vector<std::string> properties;
        for (const nlohmann::json& p : object["properties"])
            properties.push_back(std::to_string(p["number"].get<int>()) + "=" + p["value"].dump());
        files.push_back(properties);
    }
    return files;
}

const std::vector<std::string> kFormat = {"224=2", "225=44100"};
// What the tool shows of them with the extended set: the container, the
// format's further fields, the data chunk's size to `dataEnd` (44 bytes of headers before
// it), and the codec, frames (4 bytes each) and seconds derived from them.
std::vector<std::string> ExtendedFormat(uint32_t dataEnd, const std::string& seconds)
{
    return {"65546=\"RIFF\"",
            "224=2",
            "225=44100",
            "65537=1",
            "65538=176400",
            "65539=4",
            "65540=16",
            "65544=" + std::to_string(dataEnd - 44),
            "131073=\"PCM\"",
            "131074=" + std::to_string((dataEnd - 44) / 4),
            "131075=" + seconds};
}

TEST(SparseFile, TheLibraryStopsAt4GiB)
{
    ScratchDir dir;
    std::string path = WriteSparse(dir, "across.wav", k4GiB + 60, HeaderAcross4GiB());
    if (path.empty()) GTEST_SKIP() << "no sparse files in " << dir.path();
    FileResult result = ReadFile(TheModule(), path);
    EXPECT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(Render(result), (std::vector<std::string>{"channels = 2", "sample_rate = 44100"}));
    EXPECT_LT(result.hostReads, 10u);
}

// From a path, after a file listed before it (whose line must come out too),
// and from standard input redirected from the file.
TEST(SparseFile, TheToolStopsAt4GiBFromAPathAndFromStandardInput)
{
    ScratchDir dir;
    std::string path = WriteSparse(dir, "across.wav", k4GiB + 60, HeaderAcross4GiB());
    if (path.empty()) GTEST_SKIP() << "no sparse files in " << dir.path();
    std::string small = dir.Write("small.wav", Riff("WAVE", Chunk("fmt ", Fmt(1, 8000))));

    ToolRun listed = RunToolWithin({"--jsonl", small, path}, "/dev/null", dir, std::chrono::seconds(60));
    ASSERT_TRUE(listed.finished) << "still running after 60 s";
    EXPECT_EQ(listed.exitStatus, 0);
    EXPECT_EQ(PropertiesOfLines(listed.out),
              (std::vector<std::vector<std::string>>{
                  {"65546=\"RIFF\"", "224=1", "225=8000", "65537=1", "65538=16000", "65539=2", "65540=16", "131073=\"PCM\""},
                  ExtendedFormat(0xFFFFFFFC, "24347.886893424034")}));

    ToolRun piped = RunToolWithin({"--jsonl", "-"}, path, dir, std::chrono::seconds(60));
    ASSERT_TRUE(piped.finished) << "still running after 60 s";
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_EQ(PropertiesOfLines(piped.out), (std::vector<std::vector<std::string>>{ExtendedFormat(0xFFFFFFFC, "24347.886893424034")}));
}

// Zeros to 4 GiB + 4 after a data chunk: empty chunks of id 0, the last one
// across 2^32, as in a file of zeros after a RIFF head (which takes 2^29 of
// them to get there). Once the walk went back to offset 4 from there, walked
// the zeros again and never ended.
TEST(SparseFile, ZerosAcross4GiBEndTheWalk)
{
    ScratchDir dir;
    std::string path = WriteSparse(dir, "zeros.wav", k4GiB + 4, {Head(0xFFFFFFC4)});
    if (path.empty()) GTEST_SKIP() << "no sparse files in " << dir.path();
    ToolRun piped = RunToolWithin({"--jsonl", "-"}, path, dir, std::chrono::seconds(60));
    ASSERT_TRUE(piped.finished) << "still running after 60 s";
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_EQ(PropertiesOfLines(piped.out), (std::vector<std::vector<std::string>>{ExtendedFormat(0xFFFFFFC4, "24347.88657596372")}));
}

// RF64 and BW64 files over 4 GiB, as ffmpeg writes them past 4 GiB: the form
// and data sizes 0xFFFFFFFF, the real ones in ds64. By path and from
// standard input: the size, the declared size from ds64, the data size,
// sample frames and duration of 6 GiB of 16-bit stereo, and of a file cut
// at 5 GiB (truncated, the data what is left). With --base-properties RF64
// is refused as before.
TEST(SparseFile, Rf64OverFourGiBHasItsSizesAndDuration)
{
    ScratchDir dir;
    const uint64_t dataSize = uint64_t{6} << 30;
    const int64_t headerBytes = 12 + 36 + 24 + 8;
    const int64_t whole = headerBytes + static_cast<int64_t>(dataSize);
    auto head = [&](const char* id) {
        return Piece{0, Bytes(id) + Le32(0xFFFFFFFF) + "WAVE" +
                            Chunk("ds64", Le64(whole - 8) + Le64(dataSize) + Le64(dataSize / 4) + Le32(0)) +
                            Chunk("fmt ", Fmt(2, 44100)) + "data" + Le32(0xFFFFFFFF)};
    };
    struct Case {
        const char* name;
        const char* id;
        int64_t size;
    } cases[] = {
        {"rf64.wav", "RF64", whole},
        {"bw64.wav", "BW64", whole},
        {"rf64-cut.wav", "RF64", int64_t{5} << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = WriteSparse(dir, c.name, c.size, {head(c.id)});
        if (path.empty()) GTEST_SKIP() << "no sparse files in " << dir.path();
        const uint64_t data = static_cast<uint64_t>(c.size - headerBytes);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--jsonl", path}, std::vector<std::string>{"--jsonl", "-"}}) {
            ToolRun run = RunToolWithin(args, path, dir, std::chrono::seconds(60));
            ASSERT_TRUE(run.finished) << "still running after 60 s";
            EXPECT_EQ(run.exitStatus, 0);
            nlohmann::json file = nlohmann::json::parse(run.out);
            EXPECT_EQ(file["size"], c.size);
            EXPECT_EQ(file["declared_size"], whole);
            EXPECT_EQ(file["truncated"], c.size < whole);
            std::map<std::string, nlohmann::json> values;
            for (const nlohmann::json& p : file["properties"]) values.emplace(p["name"], p["value"]);
            EXPECT_EQ(values["container"], c.id);
            EXPECT_EQ(values["data_size"], data);
            EXPECT_EQ(values["sample_frames"], data / 4);
            EXPECT_DOUBLE_EQ(values["duration"].get<double>(), static_cast<double>(data / 4) / 44100);
            EXPECT_EQ(values["ds64_sample_count"], dataSize / 4);
        }
    }
    ToolRun base = RunToolWithin({"--jsonl", "--base-properties", dir.path() + "/rf64.wav"}, "/dev/null", dir,
                                 std::chrono::seconds(60));
    ASSERT_TRUE(base.finished);
    EXPECT_EQ(base.exitStatus, 1);
    EXPECT_EQ(nlohmann::json::parse(base.out)["error"], "RF64 (64-bit WAVE) is not read");
}

} // namespace
} // namespace riffmeta::host::test
