// The riffmeta command line, run as a child process: exit statuses, the
// error lines, directories and symbolic links, --files-from, ordering under
// -j 8, every output format, and JSON that a parser accepts whatever a text
// or a file name holds.
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

#include "foreign_layouts.h"
#include "host_test_util.h"
#include "id3_builder.h"
#include "json_oracle.h"
#include "riff_builder.h"

extern char** environ;

namespace riffmeta::host::test {
namespace {

using namespace riffmeta::test;

RunResult Tool(const std::vector<std::string>& args, const std::string& input = {}, const std::string& cwd = {})
{
    return RunProgram(kToolPath, args, input, cwd);
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<nlohmann::json> ParseJsonLines(const std::string& text)
{
    std::vector<nlohmann::json> objects;
    for (const std::string& line : LinesOf(text)) objects.push_back(nlohmann::json::parse(line));
    return objects;
}

const Bytes kSmallWave = Riff("WAVE", Chunk("fmt ", Fmt(1, 22050)) + List("INFO", Chunk("INAM", Z("ok"))));

TEST(Cli, ExitStatusesAndOneErrorLinePerFile)
{
    ScratchDir dir;
    std::string good = dir.Write("good.wav", kSmallWave);
    std::string empty = dir.Write("empty.wav", "");
    std::string text = dir.Write("notes.txt", "RIFX but not really a RIFF file");
    std::string missing = dir.path() + "/missing.wav";

    RunResult allGood = Tool({good, good});
    EXPECT_EQ(allGood.exitStatus, 0);
    EXPECT_EQ(allGood.err, "");

    RunResult mixed = Tool({empty, good, text, missing, "/proc/self/mem"});
    EXPECT_EQ(mixed.exitStatus, 1);
    EXPECT_EQ(
        LinesOf(mixed.err),
        (std::vector<std::string>{
            "riffmeta: " + empty + ": empty file",
            "riffmeta: " + text + ": big-endian RIFX is not read",
            "riffmeta: " + missing + ": cannot open: No such file or directory",
            "riffmeta: /proc/self/mem: not a regular file: a pseudo-file of the kernel, whose size is not its length",
        }));
    // The good file between the failures is still printed.
    EXPECT_NE(mixed.out.find(good + "\n"), std::string::npos);
    EXPECT_NE(mixed.out.find("  title: ok\n"), std::string::npos);
}

TEST(Cli, AFullDiskIsOneErrorAndExitOne)
{
    ScratchDir dir;
    std::string good = dir.Write("good.wav", kSmallWave);
    // Every form, a few files each, and one run long enough that its batches
    // are written straight to the descriptor rather than held.
    std::vector<std::string> many(200, good);
    for (const std::vector<std::string>& form :
         std::vector<std::vector<std::string>>{{"--jsonl"}, {"--json"}, {"--csv"}, {}, {"--jsonl", "-j", "1"}}) {
        for (size_t files : {size_t{1}, many.size()}) {
            std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full", kToolPath};
            args.insert(args.end(), form.begin(), form.end());
            args.insert(args.end(), many.begin(), many.begin() + static_cast<std::ptrdiff_t>(files));
            RunResult run = RunProgram("/bin/sh", args);
            EXPECT_EQ(run.exitStatus, 1) << ::testing::PrintToString(form) << " " << files;
            EXPECT_EQ(run.err, "riffmeta: cannot write the output: No space left on device\n")
                << ::testing::PrintToString(form) << " " << files;
        }
    }
}

TEST(Cli, UnreadableFileWhenNotRoot)
{
    if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
    ScratchDir dir;
    std::string locked = dir.Write("locked.wav", kSmallWave);
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    RunResult run = Tool({locked});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "riffmeta: " + locked + ": cannot open: Permission denied\n");
}

TEST(Cli, UsageErrorsExitWithTwo)
{
    const std::vector<std::vector<std::string>> usages = {
        {},
        {"--no-such-option", "x.wav"},
        {"--jobs", "0", "x.wav"},
        {"-j", "many", "x.wav"},
        {"--buffer-kb", "0", "x.wav"},
        {"--buffer-kb=70000", "x.wav"},
        {"--json", "--jsonl", "x.wav"},
        {"--files-from"},
        {"--json=yes", "x.wav"},
        {"--null=1", "x.wav"},
        {"-Lq", "x.wav"},
        {"-j"},
    };
    for (const auto& args : usages) {
        RunResult run = Tool(args);
        EXPECT_EQ(run.exitStatus, 2) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Try 'riffmeta --help'."), std::string::npos);
    }
    RunResult help = Tool({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("Usage: riffmeta"), std::string::npos);
    // The reasons name the option as written; in a group, the letter.
    struct Reason {
        std::vector<std::string> args;
        std::string line;
    } reasons[] = {
        {{"--no-such=1", "x"}, "riffmeta: unknown option --no-such"},
        {{"-Lq", "x"}, "riffmeta: unknown option -q"},
        {{"--json=yes", "x"}, "riffmeta: option --json takes no value"},
        {{"x", "-j"}, "riffmeta: option -j needs a value"},
        {{"x", "--module"}, "riffmeta: option --module needs a value"},
        {{"-Lj0", "x"}, "riffmeta: --jobs needs a number from 1 to 1024"},
    };
    for (const Reason& r : reasons) EXPECT_EQ(LinesOf(Tool(r.args).err).at(0), r.line) << r.args[0];
}

TEST(Cli, VersionNamesTheModuleAndItsBuild)
{
    RunResult run = Tool({"--version"});
    EXPECT_EQ(Tool({"-V"}).out, run.out);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::vector<std::string> lines = LinesOf(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[0], std::string("riffmeta ") + RIFFMETA_PROJECT_VERSION);
    // The tool found the module beside itself: ../lib from bin/.
    EXPECT_EQ(std::filesystem::canonical(lines[1].substr(std::string("module: ").size())),
              std::filesystem::canonical(kModulePath));
    EXPECT_TRUE(testing::internal::RE::FullMatch(
        lines[2], "module built: [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}"))
        << lines[2];
    EXPECT_EQ(lines[3], "interface: version 30, marker 0x52464D31, file types 1700 1701");
}

TEST(Cli, AMissingOrForeignModuleIsOneLineNotACrash)
{
    ScratchDir dir;
    std::string good = dir.Write("good.wav", kSmallWave);
    for (const std::string& module : {dir.path() + "/none.so", std::string(RIFFMETA_FAKE_MARKER_PATH)}) {
        RunResult run = Tool({"--module", module, good});
        EXPECT_EQ(run.exitStatus, 1) << module;
        EXPECT_EQ(LinesOf(run.err).size(), 1u) << run.err;
        EXPECT_NE(run.err.find(module), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    RunResult explicitModule = Tool({"--module", kModulePath, good});
    EXPECT_EQ(explicitModule.exitStatus, 0) << explicitModule.err;
}

TEST(Cli, DirectoriesAreWalkedInNameOrderWithoutFollowingLinks)
{
    ScratchDir dir;
    std::string tree = dir.path() + "/tree";
    dir.Write("tree/b.wav", kSmallWave);
    dir.Write("tree/a/z.wav", kSmallWave);
    dir.Write("tree/a/y.avi", Riff("AVI ", List("hdrl", Chunk("avih", Avih(8, 6)))));
    dir.Write("outside/linked.wav", kSmallWave);
    ASSERT_EQ(symlink((dir.path() + "/outside").c_str(), (tree + "/link").c_str()), 0);
    ASSERT_EQ(symlink(tree.c_str(), (tree + "/a/loop").c_str()), 0); // followed, it would never end

    auto paths = [](const RunResult& run) {
        std::vector<std::string> out;
        for (const nlohmann::json& file : ParseJsonLines(run.out)) out.push_back(file["path"]);
        return out;
    };
    RunResult plain = Tool({"--jsonl", tree});
    EXPECT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_EQ(paths(plain), (std::vector<std::string>{tree + "/a/y.avi", tree + "/a/z.wav", tree + "/b.wav"}));

    RunResult followed = Tool({"--jsonl", "-L", tree});
    EXPECT_EQ(followed.exitStatus, 0) << followed.err;
    EXPECT_EQ(Tool({"--jsonl", "-Lj2", tree}).out, followed.out); // grouped short flags
    EXPECT_EQ(paths(followed), (std::vector<std::string>{tree + "/a/y.avi", tree + "/a/z.wav", tree + "/b.wav",
                                                         tree + "/link/linked.wav"}));

    // A directory that cannot be listed is one error line; the rest is read.
    if (geteuid() != 0) {
        std::filesystem::create_directories(tree + "/closed");
        ASSERT_EQ(chmod((tree + "/closed").c_str(), 0), 0);
        RunResult closed = Tool({"--jsonl", tree});
        EXPECT_EQ(closed.exitStatus, 1);
        EXPECT_NE(closed.err.find(tree + "/closed: cannot read directory"), std::string::npos) << closed.err;
    }
}

TEST(Cli, FilesFromStandardInputKeepOrderUnderEightWorkers)
{
    ScratchDir dir;
    std::vector<std::string> listed;
    std::string input;
    for (int i = 0; i < 120; ++i) {
        // Sizes differ so that workers finish out of order.
        Bytes filler = Chunk("JUNK", Fill(static_cast<size_t>((i * 7919) % 20000)));
        std::string name = "f" + std::to_string(i) + ".wav";
        std::string path = i % 17 == 5 ? dir.path() + "/missing-" + name
                                       : dir.Write(name, Riff("WAVE", filler + List("INFO", Chunk("INAM", Z(name)))));
        listed.push_back(path);
        input += path + "\n";
        if (i % 10 == 0) input += "\n"; // empty lines are skipped
    }
    RunResult run = Tool({"--jsonl", "-j", "8", "--files-from", "-"}, input);
    EXPECT_EQ(run.exitStatus, 1); // the missing ones
    std::vector<nlohmann::json> files = ParseJsonLines(run.out);
    ASSERT_EQ(files.size(), listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(files[i]["path"], listed[i]);
        if (files[i]["ok"] == true) {
            EXPECT_EQ(files[i]["properties"].back()["value"], "f" + std::to_string(i) + ".wav"); // after the container
        } else {
            EXPECT_EQ(files[i]["error"], "cannot open: No such file or directory");
        }
    }
    // Error lines keep the same order.
    std::vector<std::string> errors = LinesOf(run.err);
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(std::is_sorted(errors.begin(), errors.end(), [&](const std::string& a, const std::string& b) {
        auto index = [&](const std::string& line) {
            return std::find_if(listed.begin(), listed.end(),
                                [&](const std::string& p) { return line.find(p + ":") != std::string::npos; }) -
                   listed.begin();
        };
        return index(a) < index(b);
    }));

    // The same list from a file, one worker: the same output.
    std::string listFile = dir.Write("list.txt", input);
    RunResult single = Tool({"--jsonl", "-j1", "--files-from", listFile});
    EXPECT_EQ(single.out, run.out);
    EXPECT_EQ(single.err, run.err);
}

// A directory named in a list or on the command line is walked in its
// place: its files come between the paths before and after it, whatever the
// workers finish first.
TEST(Cli, DirectoriesInAListTakeTheirPlaceUnderEightWorkers)
{
    ScratchDir dir;
    auto wave = [](const std::string& title) {
        return Riff("WAVE", Chunk("fmt ", Fmt(1, 8000)) + List("INFO", Chunk("INAM", Z(title))));
    };
    std::vector<std::string> expected;
    std::string input;
    for (int d = 0; d < 6; ++d) {
        std::string file = dir.Write("loose" + std::to_string(d) + ".wav", wave("loose"));
        input += file + "\n";
        expected.push_back(file);
        std::string tree = dir.path() + "/tree" + std::to_string(d);
        input += tree + "\n";
        // Enough files that the walk spans many batches; a subfolder in the middle.
        for (int i = 0; i < 40 * (d + 1); ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%03d.wav", i);
            expected.push_back(dir.Write("tree" + std::to_string(d) + "/" + (i == 20 ? "m/" : "") + name, wave(name)));
        }
        std::sort(expected.end() - 40 * (d + 1), expected.end());
    }
    std::filesystem::create_directories(dir.path() + "/empty");
    input += dir.path() + "/empty\n";
    std::string last = dir.Write("last.wav", wave("last"));
    input += last + "\n";
    expected.push_back(last);

    RunResult listed = Tool({"--jsonl", "-j", "8", "--files-from", "-"}, input);
    EXPECT_EQ(listed.exitStatus, 0) << listed.err;
    std::vector<std::string> paths;
    for (const nlohmann::json& file : ParseJsonLines(listed.out)) paths.push_back(file["path"]);
    EXPECT_EQ(paths, expected);

    // The same paths as arguments, one worker, the JSON document: the same files.
    std::vector<std::string> args = {"--json", "-j", "1"};
    for (const std::string& line : LinesOf(input)) args.push_back(line);
    RunResult given = Tool(args);
    EXPECT_EQ(given.exitStatus, 0) << given.err;
    paths.clear();
    for (const nlohmann::json& file : nlohmann::json::parse(given.out)) paths.push_back(file["path"]);
    EXPECT_EQ(paths, expected);
}

// A list is read in blocks of 64 KiB: lines of 64 bytes end exactly at the
// blocks' ends, an odd one straddles the boundary of the fourth, and the last
// has no newline.
TEST(Cli, LongListsAcrossTheReadersBlocks)
{
    ScratchDir dir;
    dir.Write("good1.wav", kSmallWave);
    std::string aligned;
    for (int i = 0; i < 27; ++i) aligned += "./";
    aligned += "good1.wav"; // 63 bytes and a newline
    ASSERT_EQ(aligned.size() + 1, 64u);
    std::string input;
    std::vector<std::string> listed;
    for (int i = 0; i < 3 * 1024; ++i) listed.push_back(aligned);
    listed.push_back("./././good1.wav");
    for (int i = 0; i < 1100; ++i) listed.push_back(aligned);
    listed.push_back("good1.wav");
    for (size_t i = 0; i < listed.size(); ++i) input += listed[i] + (i + 1 < listed.size() ? "\n" : "");
    std::string list = dir.Write("list.txt", input);
    for (const std::string& source : {list, std::string("-")}) {
        RunResult run = Tool({"--jsonl", "-j", "4", "--files-from", source}, input, dir.path());
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        std::vector<nlohmann::json> files = ParseJsonLines(run.out);
        ASSERT_EQ(files.size(), listed.size()) << source;
        for (size_t i = 0; i < listed.size(); ++i) ASSERT_EQ(files[i]["path"], listed[i]) << source << " " << i;
    }
}

TEST(Cli, JsonCarriesQuotesControlBytesAndInvalidUtf8)
{
    ScratchDir dir;
    const std::string nasty = "say \"hi\" \\ \x01\x1B[31m\x7F tab\t end";
    std::string texts = dir.Write(
        "texts.wav", Riff("WAVE", List("INFO", Chunk("INAM", Z(nasty)) + Chunk("ICMT", Z("caf\xE9 \xFF\xFE")) +
                                                   Chunk("IART", Z("\xC3\xA9t\xC3\xA9")))));
    // A file name with a quote, a newline and a byte that is no UTF-8.
    std::string oddName = dir.Write("odd \"name\"\n\xFF.wav", kSmallWave);

    for (const char* format : {"--json", "--jsonl"}) {
        RunResult run = Tool({format, texts, oddName});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        nlohmann::json files;
        if (std::string(format) == "--json") {
            files = nlohmann::json::parse(run.out);
        } else {
            for (const nlohmann::json& file : ParseJsonLines(run.out)) files.push_back(file);
        }
        ASSERT_EQ(files.size(), 2u) << format;
        nlohmann::json props = files[0]["properties"];
        ASSERT_EQ(props.size(), 4u);
        EXPECT_EQ(props[0]["name"], "container");
        props.erase(0);
        EXPECT_EQ(props[0]["name"], "title");
        EXPECT_EQ(props[0]["value"], nasty);
        EXPECT_EQ(props[0]["encoding"], "UTF-8");
        EXPECT_EQ(props[1]["value"], "café ÿþ");
        EXPECT_EQ(props[1]["encoding"], "Windows-1252");
        EXPECT_EQ(props[2]["value"], "été");
        EXPECT_EQ(props[2]["charset"], "default");
        EXPECT_EQ(files[1]["path"], dir.path() + "/odd \"name\"\n\xEF\xBF\xBD.wav");
        EXPECT_EQ(files[1]["type"], "wave");
        EXPECT_EQ(files[1]["type_name"], "Windows Sound");
        EXPECT_EQ(files[1]["properties"][1], // after the container
                  (nlohmann::json{
                      {"number", 224}, {"name", "channels"}, {"source", "fmt"}, {"value", 1}, {"scope", "file"}, {"stream", nullptr}}));
    }
    // The readable form lets no control byte through to a terminal.
    RunResult readable = Tool({texts, oddName});
    EXPECT_EQ(readable.exitStatus, 0);
    EXPECT_EQ(readable.out.find('\x1B'), std::string::npos);
    EXPECT_EQ(readable.out.find('\x01'), std::string::npos);
    EXPECT_NE(readable.out.find("  title: say \"hi\" \\\\ \\x01\\x1B[31m\\x7F tab\\t end\n"), std::string::npos)
        << readable.out;
    EXPECT_NE(readable.out.find("odd \"name\"\\n\\xFF.wav\n"), std::string::npos) << readable.out;
}

// What a hostile file can put in a text or a name reaches neither a
// terminal nor a spreadsheet as a command: the readable form and the error
// lines escape the controls and the bidirectional overrides, the CSV
// replaces the controls and keeps a formula a text.
TEST(Cli, NoTextOrNameActsOnATerminalOrASpreadsheet)
{
    ScratchDir dir;
    const std::string title = "a\x1B]0;owned\x07"
                              "b\rc\u202Ed\u2028e";
    std::string wave =
        dir.Write("evil\u202Evaw.wav",
                  Riff("WAVE", List("INFO", Chunk("INAM", Z(title)) + Chunk("ICMT", Z("=cmd|' /C calc'!A0")) +
                                                Chunk("IART", Z("two\r\nlines")))));
    const std::string missing = dir.path() + "/gone\u2066\x1B[2J.wav";

    RunResult readable = Tool({wave, missing});
    EXPECT_EQ(readable.exitStatus, 1);
    EXPECT_NE(readable.out.find("evil\\u{202E}vaw.wav\n"), std::string::npos) << readable.out;
    EXPECT_NE(readable.out.find("  title: a\\x1B]0;owned\\x07b\\x0Dc\\u{202E}d\\u{2028}e\n"), std::string::npos)
        << readable.out;
    EXPECT_EQ(readable.err,
              "riffmeta: " + dir.path() + "/gone\\u{2066}\\x1B[2J.wav: cannot open: No such file or directory\n");

    RunResult csv = Tool({"--csv", wave, missing});
    EXPECT_EQ(csv.exitStatus, 1);
    for (char control : {'\x1B', '\x07'}) EXPECT_EQ(csv.out.find(control), std::string::npos);
    std::vector<std::string> rows = LinesOf(csv.out);
    // The header, the row, the second line of the artist and the failure's row.
    ASSERT_EQ(rows.size(), 4u) << csv.out;
    EXPECT_EQ(rows[0],
              "path,type,size,truncated,properties_dropped,cut,incomplete,error,error_kind,container,title,comments,artist\r");
    EXPECT_EQ(rows[1], wave + ",wave," + std::to_string(std::filesystem::file_size(wave)) +
                           ",false,0,,,,,RIFF,\"a\xEF\xBF\xBD]0;owned\xEF\xBF\xBD"
                           "b\xEF\xBF\xBD"
                           "c\u202Ed\u2028e\",'=cmd|' /C calc'!A0,\"two\r");
    EXPECT_EQ(rows[2], "lines\"\r");
    EXPECT_EQ(rows[3], dir.path() + "/gone\u2066\xEF\xBF\xBD[2J.wav,,,false,0,,,cannot open: No such file or directory,not_found,,,,\r");
    EXPECT_EQ(csv.err, readable.err);
}

// Standard input that never ends: its first bytes end a stream that is no
// WAVE or AVI; a RIFF head followed by an endless stream is read up to the
// budget (the longest a RIFF file can be) and keeps what was found. Bounded
// by timeout(1), so that a regression fails instead of hanging.
TEST(Cli, StandardInputThatNeverEndsIsNotReadForEver)
{
    ScratchDir dir;
    const std::string tool = "timeout 120 '" + kToolPath + "' --jsonl -";
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        RunResult run = RunProgram("/bin/sh", {"-c", tool + " < " + device});
        EXPECT_EQ(run.exitStatus, 1) << device;
        std::vector<nlohmann::json> files = ParseJsonLines(run.out);
        ASSERT_EQ(files.size(), 1u) << device << run.err;
        EXPECT_EQ(files[0]["error"], "not a RIFF file") << device;
        EXPECT_EQ(files[0]["error_kind"], "not_riff") << device;
    }
    std::string head =
        dir.Write("head.wav", RiffSized("WAVE", 0xFFFFFFFFu,
                                        Chunk("fmt ", Fmt(2, 8000)) + List("INFO", Chunk("INAM", Z("on"))) +
                                            ChunkSized("data", 0xFFFFFFFFu)));
    RunResult run = RunProgram("/bin/sh", {"-c", "(cat '" + head + "'; cat /dev/zero) | " + tool});
    EXPECT_EQ(run.exitStatus, 1);
    std::vector<nlohmann::json> files = ParseJsonLines(run.out);
    ASSERT_EQ(files.size(), 1u) << run.err;
    EXPECT_EQ(files[0]["error"],
              "the stream goes on past 4294967303 bytes, the longest a RIFF file can be: not read further");
    EXPECT_EQ(files[0]["error_kind"], "io");
    // Channels, rate and the title (and the format's further fields).
    ASSERT_EQ(BaseProperties(files[0]).size(), 3u);
    EXPECT_EQ(BaseProperties(files[0])[2]["value"], "on");
}

// The extended and derived fields by name in every form, and none of them
// with --base-properties, where their names are no fields.
TEST(Cli, ExtendedAndDerivedFieldsInEveryForm)
{
    const std::string tone = kSamplesDir + "/tone.wav";
    RunResult csv = Tool({"--csv", "--fields", "codec,sample_frames,duration,data_size", tone});
    EXPECT_EQ(csv.exitStatus, 0) << csv.err;
    EXPECT_EQ(csv.out, "path,type,size,truncated,properties_dropped,cut,incomplete,error,error_kind,codec,sample_frames,"
                       "duration,data_size\r\n" +
                           tone + ",wave,9050,false,0,,,,,PCM,2205,0.05,8820\r\n");
    RunResult readable = Tool({"--fields", "duration,bits_per_sample", tone});
    EXPECT_EQ(readable.out, tone + "\n  type: Windows Sound (wave, 1700)\n  size: 9050 bytes\n  bits_per_sample: 16\n"
                                   "  duration: 0.05\n\n");
    RunResult json = Tool({"--jsonl", "--fields", "duration,codec", tone});
    nlohmann::json properties = nlohmann::json::parse(json.out)["properties"];
    ASSERT_EQ(properties.size(), 2u) << json.out;
    EXPECT_EQ(properties[0]["value"], "PCM");
    EXPECT_EQ(properties[0]["source"], "derived");
    EXPECT_TRUE(properties[1]["value"].is_number_float());
    EXPECT_DOUBLE_EQ(properties[1]["value"].get<double>(), 0.05);

    RunResult base = Tool({"--base-properties", "--csv", "--fields", "channels,codec", tone});
    EXPECT_EQ(base.exitStatus, 2);
    EXPECT_NE(base.err.find("--fields: unknown property 'codec' (known: artist, "), std::string::npos) << base.err;
    EXPECT_EQ(base.err.find("format_tag"), std::string::npos) << base.err;
    RunResult plain = Tool({"--base-properties", "--csv", tone});
    EXPECT_EQ(plain.out.substr(0, plain.out.find("\r\n")),
              "path,type,size,truncated,properties_dropped,cut,incomplete,error,error_kind,channels,sample_rate,title,"
              "artist,comments,creation_date,genre,software");
}

TEST(Cli, EveryFormatOfOneFile)
{
    std::string tone = kSamplesDir + "/tone.wav";
    RunResult readable = Tool({tone});
    EXPECT_EQ(readable.exitStatus, 0);
    EXPECT_EQ(readable.out.substr(0, readable.out.find("  title")),
              tone + "\n  type: Windows Sound (wave, 1700)\n  size: 9050 bytes\n  container: RIFF\n  channels: 2\n  sample_rate: 44100\n"
                     "  format_tag: 1\n  byte_rate: 176400\n  block_align: 4\n  bits_per_sample: 16\n  data_size: 8820\n");
    RunResult base = Tool({"--base-properties", tone});
    EXPECT_EQ(base.out.substr(0, base.out.find("  title")),
              tone + "\n  type: Windows Sound (wave, 1700)\n  size: 9050 bytes\n  channels: 2\n  sample_rate: 44100\n");

    RunResult trace = Tool({"--trace", tone});
    EXPECT_EQ(trace.exitStatus, 0);
    std::vector<std::string> calls = LinesOf(trace.out);
    ASSERT_GT(calls.size(), 4u);
    EXPECT_EQ(calls[0], "== " + tone);
    EXPECT_EQ(calls[1], "SoSectionKind(9, 0, 0)");
    EXPECT_EQ(calls[2], "SoCharSet(0x00080101)");
    // With extended properties (the default) the form's id comes first.
    EXPECT_EQ(calls[3], "SoTagBegin(0xA0010004, 65546, cell=65546)");
    EXPECT_EQ(calls[8], "SoTagEnd(0xA0010004, 65546)");
    EXPECT_EQ(calls[9], "SoTagBegin(0xA0010004, 224, cell=224)");
    EXPECT_EQ(calls.back(), "SoBreak(2, 0)");
    // Channels and rate, and with extended properties (the default) the
    // format tag, byte rate, block align, bits and the data size.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SoFillChar(0x0101)"), 7 * 13);

    RunResult json = Tool({"--json", tone});
    RunResult small = Tool({"--json", "--buffer-kb", "1", tone});
    EXPECT_EQ(json.exitStatus, 0);
    EXPECT_EQ(small.out, json.out);
    nlohmann::json file = nlohmann::json::parse(json.out).at(0);
    std::vector<std::string> keys;
    nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(json.out).at(0);
    for (auto it = ordered.begin(); it != ordered.end(); ++it) keys.push_back(it.key()); // in the schema's order
    EXPECT_EQ(keys,
              (std::vector<std::string>{"path", "ok", "error", "error_kind", "type", "file_type", "type_name", "size",
                                        "declared_size", "truncated", "properties", "properties_dropped", "notes"}));
    EXPECT_EQ(file["size"], 9050);
    EXPECT_EQ(file["declared_size"], 9050);
    EXPECT_EQ(file["truncated"], false);

    // RF64 is read as WAVE, its declared size from ds64; the base set has
    // no RF64 and the tool refuses it then.
    RunResult rf64 = Tool({"--json", kCorpusDir + "/ffmpeg-rf64.wav"});
    EXPECT_EQ(rf64.exitStatus, 0);
    nlohmann::json rf64File = nlohmann::json::parse(rf64.out).at(0);
    EXPECT_EQ(rf64File["type"], "wave");
    EXPECT_EQ(rf64File["declared_size"], rf64File["size"]);
    EXPECT_EQ(rf64File["truncated"], false);
    RunResult none = Tool({"--json", "--base-properties", kCorpusDir + "/ffmpeg-rf64.wav"});
    EXPECT_EQ(none.exitStatus, 1);
    EXPECT_EQ(nlohmann::json::parse(none.out).at(0)["error"], "RF64 (64-bit WAVE) is not read");
}

TEST(Cli, TruncatedFilesAreReadAndFlagged)
{
    // Written to a pipe by ffmpeg; and a form size of 1080 over 40 bytes.
    const std::string piped = kCorpusDir + "/ffmpeg-piped.wav";
    ScratchDir dir;
    const std::string invalid = dir.Write("invalid-chunk.wav", ForeignLayoutBytes("taglib-invalid-chunk"));
    RunResult run = Tool({piped, invalid});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("  truncated: form size 0xFFFFFFFF (written as a stream); file has " +
                           std::to_string(std::filesystem::file_size(piped)) + " bytes\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  truncated: form declares 1088 bytes, file has 40\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  title: Piped take\n"), std::string::npos);
}

// As a mapper behind a pipe: a file's line comes out while the list's writer
// still holds the next path back, not only when the list ends.
TEST(Cli, AListOnAPipeGetsEachAnswerBeforeItsNextLine)
{
    ScratchDir dir;
    std::string good = dir.Write("good.wav", kSmallWave);
    int toTool[2];
    int fromTool[2];
    ASSERT_EQ(pipe(toTool), 0);
    ASSERT_EQ(pipe(fromTool), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toTool[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromTool[1], 1);
    for (int fd : {toTool[0], toTool[1], fromTool[0], fromTool[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> args = {kToolPath, "--jsonl", "-j", "4", "--files-from", "-"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, kToolPath.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(toTool[0]);
    close(fromTool[1]);

    // Reads one line of output, waiting at most a minute for it.
    std::string pending;
    auto nextLine = [&]() -> std::optional<std::string> {
        for (;;) {
            if (size_t end = pending.find('\n'); end != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return line;
            }
            pollfd ready{fromTool[0], POLLIN, 0};
            if (poll(&ready, 1, 60000) <= 0) return std::nullopt;
            char buffer[4096];
            ssize_t got = read(fromTool[0], buffer, sizeof buffer);
            if (got <= 0) return std::nullopt;
            pending.append(buffer, static_cast<size_t>(got));
        }
    };
    for (int i = 0; i < 3; ++i) {
        std::string line = good + "\n";
        ASSERT_EQ(write(toTool[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
        std::optional<std::string> answer = nextLine(); // the list stays open meanwhile
        ASSERT_TRUE(answer) << "no answer to line " << i;
        EXPECT_EQ(nlohmann::json::parse(*answer)["path"], good);
    }
    // A folder waits for the line after it, however long that is held back:
    // here it names a file inside, so the folder is not walked, and that
    // file's answer comes once.
    std::string inside = dir.Write("sub/inside.wav", kSmallWave);
    std::string folder = dir.path() + "/sub\n";
    ASSERT_EQ(write(toTool[1], folder.data(), folder.size()), static_cast<ssize_t>(folder.size()));
    usleep(300 * 1000); // long enough that the tool finds nothing more to read
    std::string line = inside + "\n";
    ASSERT_EQ(write(toTool[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    std::optional<std::string> answer = nextLine();
    ASSERT_TRUE(answer);
    EXPECT_EQ(nlohmann::json::parse(*answer)["path"], inside);
    close(toTool[1]);
    std::optional<std::string> extra = nextLine();
    EXPECT_FALSE(extra) << *extra; // the end of the list ends the output
    close(fromTool[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Cli, NoProgressLineInPipes)
{
    ScratchDir dir;
    std::string input;
    std::string good = dir.Write("good.wav", kSmallWave);
    for (int i = 0; i < 700; ++i) input += good + "\n";
    RunResult run = Tool({"--jsonl", "--files-from", "-"}, input);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(LinesOf(run.out).size(), 700u);
}

// Each failure's kind beside its message, in both JSON forms; a read file
// has none.
TEST(Cli, EveryFailureCarriesItsKindInJson)
{
    ScratchDir dir;
    std::string good = dir.Write("good.wav", kSmallWave);
    struct Case {
        std::string path;
        std::string kind;
    } cases[] = {
        {dir.path() + "/missing.wav", "not_found"},
        {dir.Write("empty.wav", ""), "empty"},
        {dir.Write("notes.txt", "RIFX but not really a RIFF file"), "rifx"},
        {"/dev/null", "io"},
        {"/proc/self/mem", "io"},
    };
    std::vector<std::string> args = {"--jsonl", good};
    for (const Case& c : cases) args.push_back(c.path);
    args.insert(args.end(), {"--files-from", dir.path() + "/no-list.txt"});
    RunResult run = Tool(args);
    EXPECT_EQ(run.exitStatus, 1);
    std::vector<nlohmann::json> files = ParseJsonLines(run.out);
    ASSERT_EQ(files.size(), std::size(cases) + 2);
    EXPECT_EQ(files[0]["error_kind"], nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(files[i + 1]["path"], cases[i].path);
        EXPECT_EQ(files[i + 1]["error_kind"], cases[i].kind) << cases[i].path;
    }
    EXPECT_EQ(files.back()["error"], "cannot read the list of files: No such file or directory");
    EXPECT_EQ(files.back()["error_kind"], "not_found");

    args[0] = "--json";
    nlohmann::json document = nlohmann::json::parse(Tool(args).out);
    ASSERT_EQ(document.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(document[i], files[i]);
}

// -0: a list as find -print0 writes it, where a newline is part of a name
// and only NUL ends one; empty entries are skipped as empty lines are.
TEST(Cli, NulSeparatedListsKeepNewlinesInNames)
{
    ScratchDir dir;
    std::string plain = dir.Write("plain.wav", kSmallWave);
    std::string twoLines = dir.Write("two\nlines.wav", kSmallWave);
    std::string input = plain + std::string(1, '\0') + twoLines + std::string(2, '\0') + plain;
    for (const char* flag : {"-0", "--null"}) {
        RunResult run = Tool({"--jsonl", flag, "--files-from", "-"}, input);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        std::vector<std::string> paths;
        for (const nlohmann::json& file : ParseJsonLines(run.out)) paths.push_back(file["path"]);
        EXPECT_EQ(paths, (std::vector<std::string>{plain, twoLines, plain})) << flag;
    }
    // Without it the list is split at the newline only, and a path that
    // holds a NUL names no file (open() would read the one before the NUL).
    RunResult lines = Tool({"--jsonl", "--files-from", "-"}, input);
    EXPECT_EQ(lines.exitStatus, 1);
    std::vector<nlohmann::json> files = ParseJsonLines(lines.out);
    ASSERT_EQ(files.size(), 2u);
    for (const nlohmann::json& file : files) {
        EXPECT_EQ(file["error"], "cannot open: a path cannot hold a NUL byte");
        EXPECT_EQ(file["error_kind"], "not_found");
    }
}

// A list written on Windows names the files without their CR; a -0 list
// keeps every byte. find names a folder and everything below it: each file
// comes out once, whichever list form and order.
TEST(Cli, CrlfListsAndFindListsNameEachFileOnce)
{
    ScratchDir dir;
    std::string a = dir.Write("a.wav", kSmallWave);
    ::mkdir((dir.path() + "/sub").c_str(), 0755);
    std::string b = dir.Write("sub/b.wav", kSmallWave);
    std::string cr = dir.Write("cr.wav\r", kSmallWave); // a name that ends in CR
    auto pathsOf = [](const RunResult& run) {
        std::vector<std::string> paths;
        for (const nlohmann::json& file : ParseJsonLines(run.out)) paths.push_back(file["path"]);
        return paths;
    };
    struct Case {
        std::vector<std::string> flags;
        std::string list;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{}, a + "\r\n" + b + "\r\n", {a, b}},
        {{}, a + "\r\n" + b, {a, b}},                       // no line end after the last
        {{}, cr + "\r\n", {cr}},                            // one CR only: the name's own stays
        {{"-0"}, cr + std::string(1, '\0'), {cr}},          // -0 keeps every byte
        {{}, dir.path() + "/sub\r\n" + a + "\r\n", {b, a}}, // a folder in a list is walked
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--jsonl", "-j", "8"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        args.insert(args.end(), {"--files-from", "-"});
        RunResult run = Tool(args, c.list);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(pathsOf(run), c.expected) << testing::PrintToString(c.list);
    }

    // find's trees, in both list forms and both orders: each file once. The
    // folders are not walked, since the list names their files; -v says so.
    // (Another tree: in a newline list, cr.wav's CR would be a line end.)
    ScratchDir tree;
    const std::vector<std::string> files = {tree.Write("a.wav", kSmallWave), tree.Write("sub/b.wav", kSmallWave),
                                            tree.Write("sub/deeper/c.wav", kSmallWave)};
    ::mkdir((tree.path() + "/empty").c_str(), 0755);
    struct FindCase {
        std::vector<std::string> findArgs;
        std::vector<std::string> flags;
    };
    const FindCase finds[] = {
        {{tree.path()}, {}},
        {{tree.path(), "-print0"}, {"-0"}},
        {{tree.path() + "/", "-depth"}, {}}, // each folder after its files
        {{tree.path(), "-depth", "-print0"}, {"-0"}},
    };
    for (const FindCase& f : finds) {
        RunResult find = RunProgram("/usr/bin/find", f.findArgs);
        ASSERT_EQ(find.exitStatus, 0);
        for (const char* jobs : {"1", "8"}) {
            std::vector<std::string> args = {"--jsonl", "-v", "-j", jobs};
            args.insert(args.end(), f.flags.begin(), f.flags.end());
            args.insert(args.end(), {"--files-from", "-"});
            RunResult run = Tool(args, find.out);
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            std::vector<std::string> paths = pathsOf(run);
            std::sort(paths.begin(), paths.end());
            EXPECT_EQ(paths, files) << testing::PrintToString(f.findArgs) << jobs;
            for (const char* folder : {"/sub", "/sub/deeper"})
                EXPECT_NE(run.err.find(folder +
                                       std::string(": skipped: a directory whose files the list names is not walked")),
                          std::string::npos)
                    << run.err;
        }
    }
    // A hand-written list of folders: each is walked in its place, in either
    // list form.
    for (const char separator : {'\n', '\0'}) {
        std::string list = tree.path() + "/sub" + separator + dir.path() + "/sub" + separator + files[0] + separator;
        std::vector<std::string> args = {"--jsonl", "-v", "-j", "8", "--files-from", "-"};
        if (separator == '\0') args.push_back("-0");
        RunResult run = Tool(args, list);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(pathsOf(run), (std::vector<std::string>{files[1], files[2], b, files[0]}))
            << testing::PrintToString(list);
        EXPECT_EQ(run.err.find("not walked"), std::string::npos) << run.err;
    }
    // On the command line a folder is walked, as before.
    EXPECT_EQ(pathsOf(Tool({"--jsonl", dir.path() + "/sub"})), (std::vector<std::string>{b}));
}

// An ID3 tag beside an INFO list: both titles kept, each with its source;
// every encoding decoded exactly (ISO-8859-1's 0x93 is U+0093, not
// Windows-1252's quotation mark), each value of a 2.4 frame its own
// property, a genre reference named; none of it with --base-properties.
TEST(Cli, Id3TagsBesideInfoKeepBothEachWithItsSource)
{
    ScratchDir dir;
    const Bytes tag = Id3Tag(4, 0,
                             Frame24("TIT2", Utf8("Tag t\xC3\xAFtle")) + Frame24("TPE1", Latin1(Bytes("A\0B", 3))) +
                                 Frame24("TALB", Utf16("\xFF\xFE" + Units16("Album", false))) +
                                 Frame24("TCOM", Latin1(Bytes("\x93") + "Q")) + Frame24("TCON", Latin1("(13)")));
    std::string file =
        dir.Write("tagged.wav", Riff("WAVE", Chunk("fmt ", Fmt(1, 8000)) +
                                                 List("INFO", Chunk("INAM", Z("Info title"))) + Chunk("id3 ", tag)));
    RunResult json = Tool({"--json", file});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    const nlohmann::json files = nlohmann::json::parse(json.out);
    std::vector<std::string> texts;
    for (const nlohmann::json& p : files[0]["properties"])
        if (p["source"] == "info" || p["source"] == "id3")
            texts.push_back(p["source"].get<std::string>() + " " + p["name"].get<std::string>() + " " +
                            p["value"].get<std::string>());
    EXPECT_EQ(texts,
              (std::vector<std::string>{"info title Info title", "id3 title Tag t\xC3\xAFtle", "id3 artist A",
                                        "id3 artist B", "id3 album Album", "id3 composer \xC2\x93Q", "id3 genre Pop"}));

    RunResult csv = Tool({"--csv", "--fields", "title,title@id3,artist@id3,genre@id3", file});
    ASSERT_EQ(csv.exitStatus, 0) << csv.err;
    const std::vector<std::string> rows = LinesOf(csv.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].find("title,title@id3,artist@id3,genre@id3"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("Info title,Tag t\xC3\xAFtle,A | B,Pop"), std::string::npos) << rows[1];

    RunResult base = Tool({"--base-properties", "--json", file});
    const nlohmann::json baseProps = nlohmann::json::parse(base.out).at(0).at("properties");
    ASSERT_EQ(baseProps.size(), 3u); // channels, sample rate, INFO title
    EXPECT_EQ(baseProps[2]["value"], "Info title");
}

} // namespace
} // namespace riffmeta::host::test
