// The io_uring feeder: every file and every failure reads as it does one
// file at a time, through the feeder itself and through the tool's
// --io-uring, and the tool gives the same output where the kernel refuses a
// ring or the process runs short of descriptors while a batch is open.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "riff_builder.h"
#include "uring_feeder.h"

namespace riffmeta::host::test {
namespace {

using namespace riffmeta::test;

// Files of every kind a batch can meet, in a scratch folder.
struct Fixtures {
    ScratchDir dir;
    std::vector<std::string> paths;

    Fixtures()
    {
        const Bytes info = List("INFO", Chunk("INAM", Z("near")) + Chunk("ICMT", Z("a comment")));
        add(dir.Write("small.wav", Riff("WAVE", Chunk("fmt ", Fmt(2, 44100)) + info)));
        // Its INFO list lies past the first block: the module's later Reads.
        add(dir.Write("far.wav", Riff("WAVE", Chunk("fmt ", Fmt(1, 8000)) + Chunk("data", Fill(70000, 'x')) +
                                                  List("INFO", Chunk("INAM", Z("far"))))));
        add(dir.Write("video.avi", Riff("AVI ", List("hdrl", Chunk("avih", Avih(320, 240)) +
                                                             List("strl", Chunk("strh", Strh("vids")) +
                                                                              Chunk("strf", StrfVideo(320, 240)))))));
        add(dir.Write("block.wav", Riff("WAVE", Chunk("fmt ", Fmt(1, 8000)) +
                                                    Chunk("data", Fill(kHeadBlockBytes - 8 - 12 - 24)))));
        add(dir.Write("empty.wav", ""));
        add(dir.Write("short.wav", "RIFF"));
        add(dir.Write("text.txt", "not a RIFF file at all"));
        add(dir.Write("rifx.wav", "RIFX" + Le32(4) + "WAVE"));
        add(dir.Write("truncated.wav", Riff("WAVE", Chunk("fmt ", Fmt(1, 8000)) + info).substr(0, 40)));
        add(dir.path() + "/missing.wav");
        std::string folder = dir.path() + "/folder";
        ::mkdir(folder.c_str(), 0755);
        add(folder);
        std::string fifo = dir.path() + "/fifo";
        ::mkfifo(fifo.c_str(), 0600);
        add(fifo);
        add("/dev/null");
        add("/proc/self/mem"); // regular by its type, of size 0, and every read fails
        for (const char* sample : {"/tone.wav", "/clip.avi", "/camera-exif.avi", "/legacy-cp1252.wav"})
            add(kSamplesDir + sample);
    }
    void add(std::string path) { paths.push_back(std::move(path)); }
};

// Everything a result holds that any output form shows.
std::vector<std::string> Summary(const FileResult& result)
{
    std::vector<std::string> lines = Render(result);
    lines.insert(lines.begin(), {"path " + result.path, "error " + result.error,
                                 "kind " + std::string(result.errorKind), "errno " + std::to_string(result.errorNumber),
                                 "size " + (result.size ? std::to_string(*result.size) : "none"),
                                 "type " + result.typeName, "reads " + std::to_string(result.hostReads)});
    for (const std::string& note : result.notes) lines.push_back("note " + note);
    return lines;
}

TEST(UringFeeder, EachFileAndFailureReadsAsOneFileAtATime)
{
    std::unique_ptr<UringFeeder> feeder = UringFeeder::Create();
    if (!feeder) GTEST_SKIP() << "this build has no io_uring, or the kernel refuses a ring";
    Fixtures files;
    ASSERT_LE(files.paths.size(), kUringBatch);
    std::vector<const std::string*> batch;
    for (const std::string& path : files.paths) batch.push_back(&path);
    const std::string nul = files.dir.path() + std::string("/a\0b", 4);
    batch.push_back(nullptr); // not for the feeder: read the usual way
    batch.push_back(&nul);    // so that the usual way gives its own message

    Reader reader(TheModule());
    // Twice: the second batch reuses the ring and the first one's slots.
    for (int round = 0; round < 2; ++round) {
        feeder->Prefetch(batch);
        for (size_t i = 0; i < files.paths.size(); ++i) {
            const std::string& path = files.paths[i];
            DocumentSource* source = feeder->Source(i);
            ASSERT_NE(source, nullptr) << path;
            ReadOptions traced;
            traced.keepTrace = true;
            EXPECT_EQ(Summary(reader.Read(*source, path, traced)), Summary(ReadFile(TheModule(), path, traced)))
                << path;
        }
        EXPECT_EQ(feeder->Source(files.paths.size()), nullptr);
        EXPECT_EQ(feeder->Source(files.paths.size() + 1), nullptr);
        EXPECT_EQ(feeder->Source(batch.size()), nullptr);
        feeder->Release();
        EXPECT_EQ(feeder->Source(0), nullptr);
    }
}

RunResult Limited(const std::vector<std::string>& limits, std::vector<std::string> args, const std::string& input = {})
{
    std::vector<std::string> all = limits;
    all.push_back(kToolPath);
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(RIFFMETA_LIMITED_EXEC_PATH, all, input);
}

void ExpectSameRun(const RunResult& expected, const RunResult& actual, const std::string& what)
{
    EXPECT_EQ(actual.exitStatus, expected.exitStatus) << what;
    EXPECT_EQ(actual.out, expected.out) << what;
    EXPECT_EQ(actual.err, expected.err) << what;
}

// The tool with and without --io-uring, in every form, on one worker and
// eight, and where a ring is refused: the given paths, a list, standard
// input, a walked folder.
TEST(UringFeeder, TheToolGivesTheSameOutputWithAndWithoutIt)
{
    Fixtures files;
    std::string list = files.dir.Write("list.txt", [&] {
        std::string lines;
        for (int repeat = 0; repeat < 3; ++repeat)
            for (const std::string& path : files.paths) lines += path + "\n";
        return lines;
    }());
    const std::string stdinWave = Riff("WAVE", Chunk("fmt ", Fmt(1, 11025)));
    std::vector<std::string> inputs = files.paths;
    inputs.insert(inputs.end(), {"--files-from", list, "-", kSamplesDir});

    for (const char* form : {"--jsonl", "--json", "--csv", "--trace", "-v"}) {
        for (const char* jobs : {"1", "8"}) {
            std::vector<std::string> args = {form, "-j", jobs};
            args.insert(args.end(), inputs.begin(), inputs.end());
            RunResult plain = RunProgram(kToolPath, args, stdinWave);
            ASSERT_EQ(plain.exitStatus, 1) << plain.err; // the failures among the fixtures
            std::vector<std::string> withRing = args;
            withRing.insert(withRing.begin(), "--io-uring");
            std::string what = std::string(form) + " -j " + jobs;
            ExpectSameRun(plain, RunProgram(kToolPath, withRing, stdinWave), what);
            RunResult refused = Limited({"--refuse-io-uring"}, withRing, stdinWave);
            if (refused.exitStatus == 77) GTEST_SKIP() << "no seccomp filter here: " << refused.err;
            ExpectSameRun(plain, refused, what + " with io_uring refused");
        }
    }
}

// A batch opens many files at once where one file at a time opens one: out
// of descriptors, the batch is read the usual way and nothing fails that
// would not fail without it.
TEST(UringFeeder, ABatchShortOfDescriptorsReadsAsOneFileAtATime)
{
    Fixtures files;
    std::vector<std::string> args = {"--jsonl", "-j", "1"};
    for (int repeat = 0; repeat < 3; ++repeat) args.insert(args.end(), files.paths.begin(), files.paths.end());
    // Enough for the standard streams, the module and one file at a time,
    // not for a batch of files open together.
    const std::vector<std::string> limit = {"--nofile", "16"};
    RunResult plain = Limited(limit, args);
    ASSERT_EQ(plain.exitStatus, 1) << plain.err;
    ASSERT_EQ(plain.err.find("Too many open files"), std::string::npos) << plain.err;
    args.insert(args.begin(), "--io-uring");
    ExpectSameRun(plain, Limited(limit, args), "--nofile 16");
}

} // namespace
} // namespace riffmeta::host::test
