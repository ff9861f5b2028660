// What one file can make the tool hold: a file of ten million empty entries
// is read under a 1 GiB address space with its extra properties dropped and
// counted, and a file whose texts exhaust a small heap fails alone, with the
// files before and after it printed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <sstream>

#include "collector.h"
#include "host_test_util.h"
#include "json_oracle.h"
#include "riff_builder.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RIFFMETA_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RIFFMETA_UNDER_ASAN 1
#endif

namespace riffmeta::host::test {
namespace {

using namespace riffmeta::test;

constexpr uint64_t kEntries = 10'000'000;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// A WAVE with a format (two properties) and `entries` empty INAM entries,
// written in one buffer.
Bytes ManyEmptyEntries(uint64_t entries)
{
    const Bytes head = Chunk("fmt ", Fmt(1, 8000));
    const uint64_t listBytes = 4 + entries * 8;
    Bytes file = "RIFF" + Le32(static_cast<uint32_t>(4 + head.size() + 8 + listBytes)) + "WAVE" + head + "LIST" +
                 Le32(static_cast<uint32_t>(listBytes)) + "INFO";
    const size_t at = file.size();
    file.resize(at + entries * 8);
    static constexpr char kEntry[8] = {'I', 'N', 'A', 'M', 0, 0, 0, 0};
    for (uint64_t i = 0; i < entries; ++i) std::memcpy(&file[at + i * 8], kEntry, 8);
    return file;
}

// The tool with two workers under an address-space limit; without one
// under ASan, whose shadow memory needs terabytes of it. (Each worker
// reserves its stack and a heap arena of 64 MiB or more: a worker per core
// would spend most of a small limit before any file is read.)
RunResult ToolUnder(uint64_t limitBytes, const std::vector<std::string>& args)
{
    std::vector<std::string> all;
#if !defined(RIFFMETA_UNDER_ASAN)
    all = {"--as", std::to_string(limitBytes)};
#else
    (void)limitBytes;
#endif
    all.push_back(kToolPath);
    all.insert(all.end(), {"-j", "2"});
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(RIFFMETA_LIMITED_EXEC_PATH, all);
}

std::vector<nlohmann::json> JsonLines(const std::string& text)
{
    std::vector<nlohmann::json> objects;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) objects.push_back(nlohmann::json::parse(line));
    return objects;
}

const Bytes kGood = Riff("WAVE", Chunk("fmt ", Fmt(1, 22050)) + List("INFO", Chunk("INAM", Z("ok"))));

TEST(Bounds, TenMillionEmptyEntriesAreReadUnderOneGiB)
{
    ScratchDir dir;
    const std::string good = dir.Write("good.wav", kGood);
    const std::string many = dir.Write("many.wav", ManyEmptyEntries(kEntries));
    // The container, channels, rate and the format's four further fields,
    // then the entries, then the derived codec.
    const uint64_t dropped = kEntries + 1 + 6 + 1 - kMaxProperties;

    RunResult jsonl = ToolUnder(kGiB, {"--jsonl", good, many, good});
    EXPECT_EQ(jsonl.exitStatus, 0) << jsonl.err;
    std::vector<nlohmann::json> objects = JsonLines(jsonl.out);
    ASSERT_EQ(objects.size(), 3u) << jsonl.err;
    for (size_t i : {0, 2}) {
        EXPECT_EQ(BaseProperties(objects[i]).back()["value"], "ok");
        EXPECT_EQ(objects[i]["properties_dropped"], 0);
    }
    EXPECT_TRUE(objects[1]["ok"]);
    EXPECT_EQ(objects[1]["properties"].size(), kMaxProperties);
    EXPECT_EQ(objects[1]["properties"][0]["name"], "container");
    EXPECT_EQ(objects[1]["properties"][1]["name"], "channels");
    EXPECT_EQ(objects[1]["properties_dropped"], dropped);

    RunResult readable = ToolUnder(kGiB, {good, many, good});
    EXPECT_EQ(readable.exitStatus, 0) << readable.err;
    EXPECT_NE(readable.out.find("  properties dropped: " + std::to_string(dropped) + " ("), std::string::npos);
    EXPECT_EQ(readable.out.rfind("  title: ok\n  codec: PCM\n"),
              readable.out.size() - std::strlen("  title: ok\n  codec: PCM\n\n"));

    RunResult csv = ToolUnder(kGiB, {"--csv", "--fields", "channels", good, many, good});
    EXPECT_EQ(csv.exitStatus, 0) << csv.err;
    EXPECT_EQ(csv.out, "path,type,size,truncated,properties_dropped,cut,incomplete,error,error_kind,channels\r\n" + good + ",wave," +
                           std::to_string(kGood.size()) + ",false,0,,,,,1\r\n" + many + ",wave," +
                           std::to_string(8 * kEntries + 48) + ",false," + std::to_string(dropped) + ",,,,,1\r\n" + good +
                           ",wave," + std::to_string(kGood.size()) + ",false,0,,,,,1\r\n");

    RunResult trace = ToolUnder(kGiB, {"--trace", good, many, good});
    EXPECT_EQ(trace.exitStatus, 0) << trace.err;
    EXPECT_NE(trace.out.find(" further calls not kept)\n== " + good + "\n"), std::string::npos);
}

#if !defined(RIFFMETA_UNDER_ASAN)
TEST(Bounds, WorkersTheSystemRefusesAreNoFailure)
{
    // 1,024 workers' stacks do not fit 512 MiB of address space: the threads
    // that start read every file, as one would alone.
    ScratchDir dir;
    const std::string good = dir.Write("good.wav", kGood);
    std::vector<std::string> args = {"--as", std::to_string(512 << 20), kToolPath, "-j", "1024", "--jsonl"};
    for (int i = 0; i < 40; ++i) args.push_back(good);
    RunResult run = RunProgram(RIFFMETA_LIMITED_EXEC_PATH, args);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::vector<nlohmann::json> objects = JsonLines(run.out);
    ASSERT_EQ(objects.size(), 40u) << run.err;
    for (const nlohmann::json& object : objects) EXPECT_EQ(BaseProperties(object).back()["value"], "ok");
}

TEST(Bounds, AnExhaustedHeapFailsThatFileOnly)
{
    // Four texts of 16 MiB, each of which decodes to 32 MiB, under 192 MiB
    // of address space: the heap runs out while the file is collected or
    // rendered, in every form.
    ScratchDir dir;
    const std::string good = dir.Write("good.wav", kGood);
    Bytes entries;
    for (const char* id : {"INAM", "IART", "ICMT", "ICOP"}) entries += Chunk(id, Fill(kMaxTextUnits, '\xE9'));
    const std::string huge = dir.Write("huge.wav", Riff("WAVE", Chunk("fmt ", Fmt(1, 8000)) + List("INFO", entries)));
    for (const char* form : {"--jsonl", "--csv", "--trace", "--json"}) {
        RunResult run = ToolUnder(192 << 20, {form, good, huge, good});
        EXPECT_EQ(run.exitStatus, 1) << form << ": " << run.err;
        EXPECT_TRUE(run.err.starts_with("riffmeta: " + huge + ": out of memory")) << form << ": " << run.err;
        if (std::string_view(form) == "--jsonl") {
            std::vector<nlohmann::json> objects = JsonLines(run.out);
            ASSERT_EQ(objects.size(), 3u);
            EXPECT_TRUE(objects[0]["ok"]);
            EXPECT_FALSE(objects[1]["ok"]);
            EXPECT_EQ(objects[1]["error_kind"], "memory");
            EXPECT_TRUE(objects[2]["ok"]);
        } else {
            EXPECT_NE(run.out.find(good), run.out.rfind(good)) << form << ": the good file twice";
        }
    }
}
#endif

} // namespace
} // namespace riffmeta::host::test
