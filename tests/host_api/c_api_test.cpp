// The host library's C interface, linked as a C caller links it: each read
// gives the tool's --jsonl object and the right error kind, the callbacks of
// riffmeta_read_io serve the same document in any read sizes and their
// failures end it cleanly, and readers on several threads agree.
#include <riffmeta/riffmeta_host.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "riff_builder.h"
#include "servers.h"

namespace {

using namespace riffmeta::test;
namespace http = riffmeta::host::test::http;
namespace fs = std::filesystem;

const std::string kTool = RIFFMETA_TOOL_PATH;
const std::string kModule = RIFFMETA_MODULE_PATH;
const std::string kSamples = RIFFMETA_SAMPLES_DIR;

struct ReaderDeleter {
    void operator()(riffmeta_reader* reader) const { riffmeta_reader_close(reader); }
};
using ReaderPtr = std::unique_ptr<riffmeta_reader, ReaderDeleter>;

ReaderPtr OpenReader(const char* module = kModule.c_str())
{
    char* message = nullptr;
    ReaderPtr reader(riffmeta_reader_open(module, nullptr, &message));
    EXPECT_NE(reader, nullptr) << (message != nullptr ? message : "(no message)");
    riffmeta_free(message);
    return reader;
}

// A string the library returned, as a std::string, freed.
std::string Take(char* text)
{
    std::string copy = text != nullptr ? text : "(null)";
    riffmeta_free(text);
    return copy;
}

struct Read {
    riffmeta_error_kind kind;
    std::string json;
};

Read ReadPath(riffmeta_reader* reader, const std::string& path)
{
    char* json = nullptr;
    riffmeta_error_kind kind = riffmeta_read_path(reader, path.c_str(), &json);
    return {kind, Take(json)};
}

std::string ToolJsonl(const std::vector<std::string>& paths, const std::string& flags = "")
{
    std::string command = kTool + " --jsonl -j 1" + flags;
    for (const std::string& path : paths) command += " '" + path + "'";
    command += " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string out;
    char block[4096];
    size_t got;
    while (pipe != nullptr && (got = fread(block, 1, sizeof block, pipe)) > 0) out.append(block, got);
    if (pipe != nullptr) pclose(pipe);
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

class Scratch {
public:
    Scratch()
    {
        fs::create_directories(RIFFMETA_TEST_TMP);
        std::string pattern = std::string(RIFFMETA_TEST_TMP) + "/c_api.XXXXXX";
        path_ = mkdtemp(pattern.data());
    }
    ~Scratch() { fs::remove_all(path_); }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::string path = path_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A WAVE whose INFO follows 8 KiB of samples, past the first block that the
// library reads ahead: its title needs a second read of the caller's bytes.
Bytes WaveWithInfoAfterData()
{
    return Riff("WAVE", Chunk("fmt ", Fmt(2, 48000)) + Chunk("data", Fill(8192, '\x11')) +
                            List("INFO", Chunk("INAM", Z("After the data")) + Chunk("IART", Z("Zoë"))));
}
Bytes AviWithStreams()
{
    return Riff("AVI ",
                List("hdrl", Chunk("avih", Avih(320, 240)) +
                                 List("strl", Chunk("strh", Strh("vids")) + Chunk("strf", StrfVideo(320, 240)) +
                                                  Chunk("strn", Z("Camera"))) +
                                 List("strl", Chunk("strh", Strh("auds")) + Chunk("strf", StrfAudio(1, 22050)))));
}

TEST(HostApi, EachReadIsTheToolsJsonlObjectWithItsKind)
{
    Scratch scratch;
    struct Case {
        std::string path;
        riffmeta_error_kind kind;
    };
    std::vector<Case> cases = {
        {kSamples + "/tone.wav", RIFFMETA_OK},
        {kSamples + "/clip.avi", RIFFMETA_OK},
        {kSamples + "/camera-exif.avi", RIFFMETA_OK},
        {kSamples + "/legacy-cp1252.wav", RIFFMETA_OK},
        {scratch.Write("after-data.wav", WaveWithInfoAfterData()), RIFFMETA_OK},
        {scratch.Write("streams.avi", AviWithStreams()), RIFFMETA_OK},
        {scratch.Write("cut.wav", WaveWithInfoAfterData().substr(0, 5000)), RIFFMETA_OK}, // truncated, read
        // RF64 of another form than WAVE: refused even where RF64 WAVE is read.
        {scratch.Write("rf64.wav", "RF64" + Le32(4) + "AVI "), RIFFMETA_ERROR_NOT_RIFF},
        {scratch.Write("empty.wav", ""), RIFFMETA_ERROR_NOT_RIFF},
        {scratch.path() + "/missing.wav", RIFFMETA_ERROR_NOT_FOUND},
        {scratch.path() + "/missing.wav/below", RIFFMETA_ERROR_NOT_FOUND},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases) paths.push_back(c.path);
    std::string tool = ToolJsonl(paths);
    std::vector<std::string> toolLines = Lines(tool);
    ASSERT_EQ(toolLines.size(), cases.size()) << tool;

    ReaderPtr reader = OpenReader();
    ASSERT_NE(reader, nullptr);
    for (size_t i = 0; i < cases.size(); ++i) {
        Read read = ReadPath(reader.get(), cases[i].path);
        EXPECT_EQ(read.kind, cases[i].kind) << cases[i].path << ": " << read.json;
        EXPECT_EQ(read.json, toolLines[i]) << cases[i].path;
    }

    // The batch call: the tool's whole output, and the first failure's kind.
    std::vector<const char*> pointers;
    for (const std::string& path : paths) pointers.push_back(path.c_str());
    char* jsonl = nullptr;
    std::vector<riffmeta_error_kind> kinds(cases.size(), RIFFMETA_ERROR_ARGUMENT);
    EXPECT_EQ(riffmeta_read_paths(reader.get(), pointers.data(), pointers.size(), &jsonl, kinds.data()),
              RIFFMETA_ERROR_NOT_RIFF);
    EXPECT_EQ(Take(jsonl), tool);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(kinds[i], cases[i].kind) << cases[i].path;
    EXPECT_EQ(riffmeta_read_paths(reader.get(), pointers.data(), pointers.size(), &jsonl, nullptr),
              RIFFMETA_ERROR_NOT_RIFF);
    Take(jsonl);
    EXPECT_EQ(riffmeta_read_paths(reader.get(), pointers.data(), 0, &jsonl, nullptr), RIFFMETA_OK);
    EXPECT_EQ(Take(jsonl), "");

    // One document, where the tool would walk the folder.
    Read folder = ReadPath(reader.get(), scratch.path());
    EXPECT_EQ(folder.kind, RIFFMETA_ERROR_DIRECTORY);
    EXPECT_NE(folder.json.find(R"("ok":false,"error":"is a directory")"), std::string::npos) << folder.json;
}

// The tool's walk through the C interface: name order, a symbolic link loop
// entered once, -L's links, failures as the tool's objects.
TEST(HostApi, TheWalkGivesEachFileOnceThroughALoop)
{
    Scratch dir;
    fs::create_directories(dir.path() + "/b");
    dir.Write("b/x.wav", "x");
    dir.Write("a.wav", "a");
    fs::create_directory_symlink(dir.path(), dir.path() + "/b/up"); // back to the top
    fs::create_symlink(dir.path() + "/gone", dir.path() + "/broken.wav");
    auto walked = [](const std::string& folder, int follow) {
        std::vector<std::string> seen;
        riffmeta_walk* walk = riffmeta_walk_open(folder.c_str(), follow);
        EXPECT_NE(walk, nullptr);
        const char* path = nullptr;
        char* json = nullptr;
        int got;
        while ((got = riffmeta_walk_next(walk, &path, &json)) == 1) {
            std::string entry = path;
            if (json != nullptr) {
                auto failure = nlohmann::json::parse(json);
                EXPECT_EQ(failure["path"], entry);
                entry += " ! " + failure["error_kind"].get<std::string>();
                riffmeta_free(json);
            }
            seen.push_back(entry);
            if (seen.size() > 100) break; // a loop followed round: fail, not hang
        }
        EXPECT_EQ(got, 0);
        EXPECT_EQ(path, nullptr);
        riffmeta_walk_close(walk);
        return seen;
    };
    const std::string top = dir.path();
    EXPECT_EQ(walked(top, 0), (std::vector<std::string>{top + "/a.wav", top + "/b/x.wav"}));
    EXPECT_EQ(walked(top, 1),
              (std::vector<std::string>{top + "/a.wav", top + "/b/x.wav", top + "/broken.wav ! not_found"}));
    EXPECT_EQ(walked(top + "/a.wav", 0), (std::vector<std::string>{top + "/a.wav ! not_found"}));
    EXPECT_EQ(walked(top + "/none", 0), (std::vector<std::string>{top + "/none ! not_found"}));

    EXPECT_EQ(riffmeta_walk_open(nullptr, 0), nullptr);
    const char* path = "x";
    char* json = nullptr;
    EXPECT_EQ(riffmeta_walk_next(nullptr, &path, &json), -RIFFMETA_ERROR_ARGUMENT);
    EXPECT_EQ(path, nullptr);
    riffmeta_walk_close(nullptr);
}

TEST(HostApi, PermissionRefusedIsItsOwnKind)
{
    Scratch scratch;
    std::string path = scratch.Write("closed.wav", WaveWithInfoAfterData());
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    ReaderPtr reader = OpenReader();
    if (geteuid() != 0) {
        EXPECT_EQ(ReadPath(reader.get(), path).kind, RIFFMETA_ERROR_PERMISSION);
        return;
    }
    // Root reads a file of mode 000: a child that has become nobody does not.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(ReadPath(reader.get(), path).kind == RIFFMETA_ERROR_PERMISSION ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another kind, 2: could not become nobody";
}

// Bytes in memory served through the callbacks, with a read size limit and
// failures on demand.
struct MemorySource {
    std::string bytes;
    uint64_t position = 0;
    size_t maxRead = SIZE_MAX; // the most one read callback gives
    int failReadAt = -1;       // the read call (from 0) that fails, -1: none
    int failSeekAt = -1;       // the seek call that fails
    bool failSize = false;     // the size callback fails
    int64_t failure = -1;      // what a failing callback answers
    bool overRead = false;     // reads claim one byte more than asked
    int reads = 0, seeks = 0;

    riffmeta_io Io()
    {
        riffmeta_io io{};
        io.user = this;
        io.read = [](void* user, void* buffer, size_t count) -> int64_t {
            auto* self = static_cast<MemorySource*>(user);
            if (self->reads++ == self->failReadAt) return self->failure;
            if (self->overRead) return static_cast<int64_t>(count) + 1;
            if (self->position >= self->bytes.size()) return 0;
            size_t n = std::min({count, self->maxRead, self->bytes.size() - static_cast<size_t>(self->position)});
            std::memcpy(buffer, self->bytes.data() + self->position, n);
            self->position += n;
            return static_cast<int64_t>(n);
        };
        io.seek = [](void* user, uint64_t offset) -> int {
            auto* self = static_cast<MemorySource*>(user);
            if (self->seeks++ == self->failSeekAt) return static_cast<int>(self->failure);
            self->position = offset;
            return 0;
        };
        io.size = [](void* user) -> int64_t {
            auto* self = static_cast<MemorySource*>(user);
            return self->failSize ? self->failure : static_cast<int64_t>(self->bytes.size());
        };
        return io;
    }
};

Read ReadIo(riffmeta_reader* reader, const std::string& name, MemorySource& source)
{
    riffmeta_io io = source.Io();
    char* json = nullptr;
    riffmeta_error_kind kind = riffmeta_read_io(reader, name.c_str(), &io, &json);
    return {kind, Take(json)};
}

TEST(HostApi, CallbacksServeTheSameDocumentInAnyReadSize)
{
    Scratch scratch;
    ReaderPtr reader = OpenReader();
    for (const std::string& name : {std::string("after-data.wav"), std::string("streams.avi")}) {
        Bytes bytes = name == "after-data.wav" ? WaveWithInfoAfterData() : AviWithStreams();
        std::string path = scratch.Write(name, bytes);
        Read fromFile = ReadPath(reader.get(), path);
        ASSERT_EQ(fromFile.kind, RIFFMETA_OK);
        for (size_t maxRead : {SIZE_MAX, size_t{4096}, size_t{7}, size_t{1}}) {
            MemorySource source{bytes};
            source.maxRead = maxRead;
            Read fromIo = ReadIo(reader.get(), path, source);
            EXPECT_EQ(fromIo.kind, RIFFMETA_OK) << name << " reads of " << maxRead;
            EXPECT_EQ(fromIo.json, fromFile.json) << name << " reads of " << maxRead;
        }
    }
    // The data in front of the INFO list is skipped by one seek, not read.
    MemorySource source{WaveWithInfoAfterData()};
    ASSERT_EQ(ReadIo(reader.get(), "", source).kind, RIFFMETA_OK);
    EXPECT_EQ(source.seeks, 2);
    EXPECT_LE(source.reads, 3);
}

TEST(HostApi, CallbackFailuresEndTheDocumentAsAnIoError)
{
    ReaderPtr reader = OpenReader();
    struct Case {
        const char* what;
        void (*arrange)(MemorySource&);
        bool keepsChannels; // the format chunk, in the first block, was read
        const char* error;  // the document's error
    };
    const Case cases[] = {
        {"size fails", [](MemorySource& s) { s.failSize = true; }, false,
         "the length of the data cannot be told (the size callback failed)"},
        {"size answers another negative",
         [](MemorySource& s) {
             s.failSize = true;
             s.failure = -2;
         },
         false, "the length of the data cannot be told (the size callback returned -2)"},
        {"first read fails", [](MemorySource& s) { s.failReadAt = 0; }, false,
         "read error: the read callback failed at offset 0"},
        {"read answers another negative",
         [](MemorySource& s) {
             s.failReadAt = 0;
             s.failure = INT64_MIN;
         },
         false, "read error: the read callback returned -9223372036854775808 at offset 0"},
        {"first seek fails", [](MemorySource& s) { s.failSeekAt = 0; }, false,
         "seek error: the seek callback failed at offset 0"},
        // A seek that answers a position (as lseek does) is not taken for 0.
        {"seek answers a position",
         [](MemorySource& s) {
             s.failSeekAt = 1;
             s.failure = 70000;
         },
         true, "seek error: the seek callback returned 70000, not 0, at offset "},
        {"read after the first block fails", [](MemorySource& s) { s.failReadAt = 1; }, true,
         "read error: the read callback failed at offset "},
        {"seek after the first block fails", [](MemorySource& s) { s.failSeekAt = 1; }, true,
         "seek error: the seek callback failed at offset "},
        {"read claims more than asked", [](MemorySource& s) { s.overRead = true; }, false,
         "read error: the read callback returned 4097 bytes for a buffer of 4096 at offset 0"},
    };
    for (const Case& c : cases) {
        MemorySource source{WaveWithInfoAfterData()};
        c.arrange(source);
        Read read = ReadIo(reader.get(), "stream.wav", source);
        EXPECT_EQ(read.kind, RIFFMETA_ERROR_IO) << c.what << ": " << read.json;
        EXPECT_NE(read.json.find(std::string(R"("path":"stream.wav","ok":false,"error":")") + c.error),
                  std::string::npos)
            << c.what << ": " << read.json;
        EXPECT_EQ(read.json.find("After the data"), std::string::npos) << c.what;
        EXPECT_EQ(read.json.find(R"("name":"channels","source":"fmt","value":2,)") != std::string::npos, c.keepsChannels)
            << c.what << ": " << read.json;
    }
    // A reader is not spoilt by a failed document.
    MemorySource good{WaveWithInfoAfterData()};
    EXPECT_EQ(ReadIo(reader.get(), "", good).kind, RIFFMETA_OK);
}

// A read that fails inside a text: the document fails, and the text kept
// up to the failure says it is cut. With base_properties, exactly what the
// module's base set gives: the same text, not marked.
TEST(HostApi, ATextCutByAFailedReadIsMarkedCut)
{
    std::string comment;
    while (comment.size() < 6000) comment += "Grüße 🎵 ";
    const Bytes bytes = Riff("WAVE", Chunk("fmt ", Fmt(2, 48000)) + List("INFO", Chunk("ICMT", Z(comment))));
    for (int base : {0, 1}) {
        riffmeta_options options{};
        options.size = sizeof options;
        options.base_properties = base;
        char* message = nullptr;
        ReaderPtr reader(riffmeta_reader_open(kModule.c_str(), &options, &message));
        ASSERT_NE(reader, nullptr) << (message != nullptr ? message : "(no message)");
        MemorySource source{bytes};
        source.failReadAt = 1; // the second block, inside the comment
        Read read = ReadIo(reader.get(), "failing.wav", source);
        EXPECT_EQ(read.kind, RIFFMETA_ERROR_IO) << read.json;
        nlohmann::json object = nlohmann::json::parse(read.json);
        // The last of the base set's (the derived codec follows with the extended set).
        nlohmann::json kept;
        for (const nlohmann::json& property : object["properties"])
            if (property["number"].get<uint32_t>() < 0x10000) kept = property;
        ASSERT_EQ(kept["name"], "comments") << read.json;
        const std::string text = kept["value"];
        EXPECT_EQ(kept["cut"], base == 0) << "base_properties " << base;
        if (base == 0) {
            EXPECT_EQ(kept["encoding"], "UTF-8"); // the character cut in two is dropped
            EXPECT_LT(text.size(), comment.size());
            EXPECT_TRUE(comment.starts_with(text)) << text;
        } else {
            EXPECT_EQ(kept["encoding"], "Windows-1252"); // swayed by the cut character, as the base set leaves it
        }
    }
}

// The URL entry takes what the library's location table calls a URL, and
// says which prefixes those are; anything else is refused, not read as a path.
TEST(HostApi, TheUrlEntryTakesTheTablesUrlsOnly)
{
    std::vector<std::string> prefixes;
    for (size_t i = 0; const char* prefix = riffmeta_url_prefix(i); ++i) prefixes.emplace_back(prefix);
    EXPECT_EQ(prefixes, (std::vector<std::string>{"http://", "https://", "s3://"}));
    EXPECT_EQ(riffmeta_url_prefix(prefixes.size() + 5), nullptr);

    ReaderPtr reader = OpenReader();
    for (std::string location : {kSamples + "/tone.wav", std::string("-"), std::string("ftp://127.0.0.1/x.wav")}) {
        char* json = nullptr;
        EXPECT_EQ(riffmeta_read_url(reader.get(), location.c_str(), &json), RIFFMETA_ERROR_URL) << location;
        const std::string text = Take(json);
        EXPECT_NE(text.find("\"error\":\"not an http://, https:// or s3:// URL\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"error_kind\":\"url\""), std::string::npos) << text;
    }
    // A prefix in any case is a URL: it fails on the network (nothing listens
    // on port 1), not as a refused location.
    char* json = nullptr;
    EXPECT_NE(riffmeta_read_url(reader.get(), "HTTP://127.0.0.1:1/x.wav", &json), RIFFMETA_ERROR_URL);
    Take(json);
}

TEST(HostApi, MisuseIsAnArgumentErrorWithNoOutput)
{
    ReaderPtr reader = OpenReader();
    char* json = reinterpret_cast<char*>(1);
    EXPECT_EQ(riffmeta_read_path(nullptr, "x.wav", &json), RIFFMETA_ERROR_ARGUMENT);
    EXPECT_EQ(json, nullptr);
    EXPECT_EQ(riffmeta_read_path(reader.get(), nullptr, &json), RIFFMETA_ERROR_ARGUMENT);
    EXPECT_EQ(riffmeta_read_path(reader.get(), "x.wav", nullptr), RIFFMETA_ERROR_ARGUMENT);
    EXPECT_EQ(riffmeta_read_url(reader.get(), nullptr, &json), RIFFMETA_ERROR_ARGUMENT);
    riffmeta_io io{};
    EXPECT_EQ(riffmeta_read_io(reader.get(), "x", &io, &json), RIFFMETA_ERROR_ARGUMENT);
    EXPECT_EQ(riffmeta_read_io(reader.get(), "x", nullptr, &json), RIFFMETA_ERROR_ARGUMENT);
    const char* paths[] = {"a.wav", nullptr};
    EXPECT_EQ(riffmeta_read_paths(reader.get(), paths, 2, &json, nullptr), RIFFMETA_ERROR_ARGUMENT);
    EXPECT_EQ(json, nullptr);
    EXPECT_EQ(riffmeta_read_paths(reader.get(), nullptr, 1, &json, nullptr), RIFFMETA_ERROR_ARGUMENT);
    riffmeta_reader_close(nullptr);
    riffmeta_free(nullptr);
}

// A reader used after its close, closed twice, or used by two calls at
// once is refused as a misuse, never reached through freed memory (this
// test runs under ASan too, where a use after free aborts it).
TEST(HostApi, AClosedOrBusyReaderIsAnArgumentError)
{
    const std::string tone = kSamples + "/tone.wav";
    riffmeta_reader* closed = riffmeta_reader_open(kModule.c_str(), nullptr, nullptr);
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(ReadPath(closed, tone).kind, RIFFMETA_OK);
    riffmeta_reader_close(closed);
    riffmeta_reader_close(closed); // a second close does nothing
    // A newer reader may take the closed one's place: the old handle stays refused.
    ReaderPtr newer = OpenReader();
    char* json = reinterpret_cast<char*>(1);
    EXPECT_EQ(riffmeta_read_path(closed, tone.c_str(), &json), RIFFMETA_ERROR_ARGUMENT);
    EXPECT_EQ(json, nullptr);
    const char* paths[] = {tone.c_str()};
    EXPECT_EQ(riffmeta_read_paths(closed, paths, 1, &json, nullptr), RIFFMETA_ERROR_ARGUMENT);
    EXPECT_EQ(riffmeta_read_url(closed, "http://127.0.0.1:1/x.wav", &json), RIFFMETA_ERROR_ARGUMENT);
    riffmeta_reader_close(closed);
    EXPECT_EQ(ReadPath(newer.get(), tone).kind, RIFFMETA_OK);
    // Values never returned by the library.
    int local = 0;
    for (void* never : {static_cast<void*>(&local), reinterpret_cast<void*>(uintptr_t{0x12345}),
                        reinterpret_cast<void*>(~uintptr_t{0})}) {
        auto* fake = static_cast<riffmeta_reader*>(never);
        EXPECT_EQ(riffmeta_read_path(fake, tone.c_str(), &json), RIFFMETA_ERROR_ARGUMENT);
        riffmeta_reader_close(fake);
    }

    // One reader on two threads: a call made while another is running on
    // it is refused, the running one is not disturbed, and a close made
    // meanwhile takes effect when the running call returns.
    struct Gate {
        std::string bytes;
        size_t at = 0;
        std::atomic<bool> inside{false};
        std::atomic<bool> open{false};
    } gate;
    gate.bytes = Riff("WAVE", Chunk("fmt ", Fmt(1, 8000)) + List("INFO", Chunk("INAM", Z("held"))));
    riffmeta_io io{};
    io.user = &gate;
    io.size = [](void* user) -> int64_t { return static_cast<int64_t>(static_cast<Gate*>(user)->bytes.size()); };
    io.seek = [](void* user, uint64_t offset) {
        static_cast<Gate*>(user)->at = static_cast<size_t>(offset);
        return 0;
    };
    io.read = [](void* user, void* buffer, size_t count) -> int64_t {
        auto* g = static_cast<Gate*>(user);
        g->inside = true;
        while (!g->open) std::this_thread::yield(); // held inside the call until the other thread is done
        size_t n = g->at < g->bytes.size() ? std::min(count, g->bytes.size() - g->at) : 0;
        std::memcpy(buffer, g->bytes.data() + g->at, n);
        g->at += n;
        return static_cast<int64_t>(n);
    };
    riffmeta_reader* shared = riffmeta_reader_open(kModule.c_str(), nullptr, nullptr);
    ASSERT_NE(shared, nullptr);
    riffmeta_error_kind heldKind = RIFFMETA_ERROR_IO;
    std::string heldJson;
    std::thread holder([&] {
        char* out = nullptr;
        heldKind = riffmeta_read_io(shared, "held", &io, &out);
        heldJson = Take(out);
    });
    while (!gate.inside) std::this_thread::yield();
    EXPECT_EQ(riffmeta_read_path(shared, tone.c_str(), &json), RIFFMETA_ERROR_ARGUMENT);
    EXPECT_EQ(json, nullptr);
    EXPECT_EQ(riffmeta_read_io(shared, "again", &io, &json), RIFFMETA_ERROR_ARGUMENT);
    riffmeta_reader_close(shared); // left to the running call
    gate.open = true;
    holder.join();
    EXPECT_EQ(heldKind, RIFFMETA_OK);
    EXPECT_NE(heldJson.find("\"value\":\"held\""), std::string::npos) << heldJson;
    EXPECT_EQ(riffmeta_read_path(shared, tone.c_str(), &json), RIFFMETA_ERROR_ARGUMENT);
    riffmeta_reader_close(shared);
}

TEST(HostApi, OpeningFindsTheModuleBesideTheLibraryOrSaysWhy)
{
    // The build tree's lib/ holds the module beside the host library.
    ReaderPtr beside = OpenReader(nullptr);
    ASSERT_NE(beside, nullptr);
    EXPECT_EQ(ReadPath(beside.get(), kSamples + "/tone.wav").kind, RIFFMETA_OK);

    char* message = nullptr;
    EXPECT_EQ(riffmeta_reader_open("/nonexistent/libriffmeta.so", nullptr, &message), nullptr);
    std::string reason = Take(message);
    EXPECT_NE(reason.find("/nonexistent/libriffmeta.so"), std::string::npos) << reason;

    riffmeta_options options{};
    options.size = sizeof options;
    options.buffer_kb = 65537;
    EXPECT_EQ(riffmeta_reader_open(kModule.c_str(), &options, &message), nullptr);
    EXPECT_NE(Take(message).find("buffer_kb"), std::string::npos);

    // A caller compiled with a shorter record: the fields it lacks keep
    // their defaults, whatever lies beyond it (here a buffer size out of
    // range and a pointer that would crash if it were read).
    riffmeta_options older;
    std::memset(&older, 0xFF, sizeof older);
    older.size = sizeof(uint32_t);
    ReaderPtr old(riffmeta_reader_open(kModule.c_str(), &older, &message));
    EXPECT_NE(old, nullptr);
    EXPECT_EQ(message, nullptr);

    options.buffer_kb = 1;
    ReaderPtr small(riffmeta_reader_open(kModule.c_str(), &options, &message));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(ReadPath(small.get(), kSamples + "/tone.wav").json, ReadPath(beside.get(), kSamples + "/tone.wav").json);
    options.buffer_kb = 2;
    riffmeta_reader_close(riffmeta_reader_open(kModule.c_str(), &options, nullptr));
}

TEST(HostApi, UrlsAreReadOverHttpAsTheToolReadsThem)
{
    Scratch scratch;
    http::Certificate certificate = http::MakeCertificate(scratch.path());
    http::Nginx nginx(kSamples, scratch.path(), certificate);
    ASSERT_TRUE(nginx.ok()) << nginx.failure();
    std::vector<std::string> urls = {nginx.Url("tone.wav"), nginx.Url("clip.avi"), nginx.Url("missing.wav"),
                                     nginx.Url("")};
    std::vector<std::string> toolLines = Lines(ToolJsonl(urls));
    ASSERT_EQ(toolLines.size(), urls.size());
    const riffmeta_error_kind kinds[] = {RIFFMETA_OK, RIFFMETA_OK, RIFFMETA_ERROR_NOT_FOUND, RIFFMETA_ERROR_PERMISSION};
    ReaderPtr reader = OpenReader();
    for (size_t i = 0; i < urls.size(); ++i) {
        char* json = nullptr;
        EXPECT_EQ(riffmeta_read_url(reader.get(), urls[i].c_str(), &json), kinds[i]) << urls[i];
        EXPECT_EQ(Take(json), toolLines[i]);
    }
    // HTTPS: refused against the system's certificates, read with its own.
    char* json = nullptr;
    std::string tls = nginx.TlsUrl("tone.wav");
    EXPECT_EQ(riffmeta_read_url(reader.get(), tls.c_str(), &json), RIFFMETA_ERROR_TLS);
    Take(json);
    riffmeta_options options{};
    options.size = sizeof options;
    options.ca_file = certificate.certPath.c_str();
    ReaderPtr trusting(riffmeta_reader_open(kModule.c_str(), &options, nullptr));
    EXPECT_EQ(riffmeta_read_url(trusting.get(), tls.c_str(), &json), RIFFMETA_OK);
    std::string fromTls = Take(json);
    EXPECT_EQ(fromTls.substr(fromTls.find(R"(,"ok":)")), toolLines[0].substr(toolLines[0].find(R"(,"ok":)")));
    // Not a URL.
    EXPECT_EQ(riffmeta_read_url(reader.get(), "ftp://127.0.0.1/a.wav", &json), RIFFMETA_ERROR_URL);
    EXPECT_NE(Take(json).find(R"("ok":false)"), std::string::npos);
}

// forward_budget_mib is the tool's --forward-budget: against Python's
// http.server, which ignores Range requests, a budget of 1 MiB ends the read
// of an AVI whose INFO lies past 3 MiB of samples, and the object is the
// tool's, incomplete; 0 (or a record from before the field) is the default.
TEST(HostApi, TheForwardBudgetIsTheToolsOption)
{
    Scratch scratch;
    fs::create_directories(scratch.path() + "/served");
    using namespace riffmeta::test;
    Bytes hdrl = List("hdrl", Chunk("avih", Avih(32, 24)) +
                                  List("strl", Chunk("strh", Strh("vids")) + Chunk("strf", StrfVideo(32, 24))));
    std::ofstream(scratch.path() + "/served/late.avi", std::ios::binary)
        << Riff("AVI ", hdrl + List("movi", Fill(3u << 20)) + List("INFO", Chunk("INAM", Z("Late"))));
    http::WithoutRanges server(scratch.path() + "/served", scratch.path() + "/http-server.log");
    ASSERT_TRUE(server.ok());
    const std::string url = server.Url("late.avi");
    auto read = [&](const riffmeta_options& options) {
        char* message = nullptr;
        ReaderPtr reader(riffmeta_reader_open(kModule.c_str(), &options, &message));
        EXPECT_NE(reader, nullptr) << Take(message);
        char* json = nullptr;
        EXPECT_EQ(riffmeta_read_url(reader.get(), url.c_str(), &json), RIFFMETA_OK);
        return Take(json);
    };
    riffmeta_options options{};
    options.size = sizeof options;
    options.forward_budget_mib = 1;
    std::string bounded = read(options);
    EXPECT_EQ(bounded + "\n", ToolJsonl({url}, " --forward-budget 1"));
    EXPECT_NE(bounded.find(R"("incomplete":{"kind":"no_range_support")"), std::string::npos) << bounded;
    EXPECT_EQ(bounded.find("Late"), std::string::npos) << bounded;
    options.forward_budget_mib = 0;
    std::string whole = read(options);
    EXPECT_EQ(whole + "\n", ToolJsonl({url}));
    EXPECT_NE(whole.find(R"("value":"Late")"), std::string::npos) << whole;
    // A caller compiled before the field: what lies past its record is not read.
    options.forward_budget_mib = 1;
    options.size = offsetof(riffmeta_options, forward_budget_mib);
    EXPECT_EQ(read(options), whole);
    // Past 1 TiB: no reader, and the message says the range.
    options.size = sizeof options;
    options.forward_budget_mib = (1u << 20) + 1;
    char* message = nullptr;
    EXPECT_EQ(riffmeta_reader_open(kModule.c_str(), &options, &message), nullptr);
    EXPECT_EQ(Take(message), "forward_budget_mib must be from 1 to 1048576 (0: 64)");
    server.Stop();
}

TEST(HostApi, ReadersOnThreadsAgreeWithOne)
{
    Scratch scratch;
    std::vector<std::string> paths = {kSamples + "/tone.wav",
                                      kSamples + "/clip.avi",
                                      kSamples + "/camera-exif.avi",
                                      kSamples + "/legacy-cp1252.wav",
                                      scratch.Write("after-data.wav", WaveWithInfoAfterData()),
                                      scratch.path() + "/missing.wav"};
    ReaderPtr single = OpenReader();
    std::string expected;
    for (const std::string& path : paths) expected += ReadPath(single.get(), path).json + "\n";

    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    std::vector<std::string> got(kThreads);
    // A descriptor each thread opens after its reads, left open: it must be
    // the process's, as a caller's thread's descriptors are (the library
    // gives no caller's thread a table of its own).
    struct Opened {
        int fd = -1;
        ino_t inode = 0;
    };
    std::vector<Opened> opened(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ReaderPtr reader(riffmeta_reader_open(kModule.c_str(), nullptr, nullptr));
            for (int round = 0; round < kRounds; ++round) {
                std::string pass;
                for (const std::string& path : paths) pass += ReadPath(reader.get(), path).json + "\n";
                if (round == 0)
                    got[t] = pass;
                else if (pass != got[t])
                    got[t] = "round " + std::to_string(round) + " differs";
            }
            int fds[2];
            struct stat status {};
            if (pipe(fds) == 0 && fstat(fds[0], &status) == 0) opened[t] = {fds[0], status.st_ino};
            close(fds[1]);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(got[t], expected) << "thread " << t;
        struct stat status {};
        ASSERT_GE(opened[t].fd, 0) << "thread " << t;
        EXPECT_EQ(fstat(opened[t].fd, &status), 0) << "thread " << t;
        EXPECT_EQ(status.st_ino, opened[t].inode) << "thread " << t;
        close(opened[t].fd);
    }
}

TEST(HostApi, ErrorKindsHaveStableNames)
{
    const std::pair<int, const char*> names[] = {
        {RIFFMETA_ERROR_NOT_FOUND, "not_found"},
        {RIFFMETA_ERROR_PERMISSION, "permission"},
        {RIFFMETA_ERROR_NOT_RIFF, "not_riff"},
        {RIFFMETA_ERROR_IO, "io"},
        {RIFFMETA_ERROR_DIRECTORY, "directory"},
        {RIFFMETA_ERROR_MODULE, "module"},
        {RIFFMETA_ERROR_URL, "url"},
        {RIFFMETA_ERROR_TIMEOUT, "timeout"},
        {RIFFMETA_ERROR_TLS, "tls"},
        {RIFFMETA_ERROR_REDIRECT, "redirect"},
        {RIFFMETA_ERROR_NO_RANGE_SUPPORT, "no_range_support"},
        {RIFFMETA_ERROR_CHANGED, "changed"},
        {RIFFMETA_ERROR_MEMORY, "memory"},
        {RIFFMETA_ERROR_ARGUMENT, "argument"},
    };
    for (auto [kind, name] : names) EXPECT_STREQ(riffmeta_error_kind_name(kind), name);
    EXPECT_EQ(riffmeta_error_kind_name(RIFFMETA_OK), nullptr);
    EXPECT_EQ(riffmeta_error_kind_name(-1), nullptr);
    EXPECT_EQ(riffmeta_error_kind_name(1000), nullptr);
    EXPECT_EQ(riffmeta_host_api_version(), RIFFMETA_HOST_API_VERSION);
}

} // namespace

// The enumerators of riffmeta_error_kind as this header declares them, with
// the name each one's comment gives: the library's table must say the same,
// number for number, and know no number the header does not declare.
TEST(HostApi, EveryErrorKindOfTheHeaderHasTheLibrarysName)
{
    std::ifstream header(RIFFMETA_HOST_HEADER);
    ASSERT_TRUE(header) << RIFFMETA_HOST_HEADER;
    std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
    const std::regex enumerator(R"re(RIFFMETA_(OK|ERROR_[A-Z_]+) = (\d+),?\s*/\* ("([a-z_]+)")?)re");
    std::map<int, std::string> declared;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), enumerator); it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(declared.emplace(std::stoi((*it)[2]), (*it)[4]).second) << (*it)[0];
    ASSERT_GT(declared.size(), 14u); // the list was found
    for (const auto& [number, name] : declared) {
        const char* named = riffmeta_error_kind_name(number);
        if (number == RIFFMETA_OK) {
            EXPECT_EQ(named, nullptr);
        } else {
            ASSERT_NE(named, nullptr) << number;
            EXPECT_EQ(named, name) << number;
        }
    }
    for (int number = -1; number < 256; ++number) {
        if (riffmeta_error_kind_name(number) != nullptr) {
            EXPECT_TRUE(declared.count(number)) << number;
        }
    }
}

// The property table as the library exports it is host/README.md's list of
// names (the base set) and its table of extended and derived fields, in
// number order, each row with its source and kind; each row's name is
// riffmeta_property_name's, and its field name its name unless an earlier
// row has that name.
TEST(HostApi, ThePropertyTableIsTheDocumentedOne)
{
    std::ifstream readme(RIFFMETA_HOST_README);
    ASSERT_TRUE(readme) << RIFFMETA_HOST_README;
    const std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
    struct Documented {
        uint32_t number;
        std::string name, source, kind;
    };
    std::vector<Documented> documented;
    const size_t names = text.find("\nNames: ");
    ASSERT_NE(names, std::string::npos);
    const std::string base = text.substr(names, text.find("\n\n", names + 1) - names);
    const std::regex entry(R"re((\d+) `([a-z_]+)`)re");
    for (auto it = std::sregex_iterator(base.begin(), base.end(), entry); it != std::sregex_iterator(); ++it)
        documented.push_back({static_cast<uint32_t>(std::stoul((*it)[1])), (*it)[2], "", ""});
    const size_t baseCount = documented.size();
    const std::regex row(R"re(\n\| (0x[0-9A-F]+) \| `([a-z0-9_]+)` \| `([a-z0-9_]+)` \| (integer|text|decimal) \|)re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it)
        documented.push_back({static_cast<uint32_t>(std::stoul((*it)[1], nullptr, 16)), (*it)[2], (*it)[3], (*it)[4]});
    ASSERT_GT(documented.size(), baseCount + 8);
    ASSERT_EQ(riffmeta_property_count(), documented.size());
    std::set<std::string> fieldNames;
    for (size_t i = 0; i < documented.size(); ++i) {
        const riffmeta_property_info* info = riffmeta_property_at(i);
        ASSERT_NE(info, nullptr) << i;
        EXPECT_EQ(info->number, documented[i].number) << i;
        EXPECT_STREQ(info->name, documented[i].name.c_str()) << i;
        EXPECT_STREQ(riffmeta_property_name(info->number), info->name);
        ASSERT_NE(info->source, nullptr);
        if (i >= baseCount) {
            EXPECT_STREQ(info->source, documented[i].source.c_str()) << info->name;
            EXPECT_EQ(info->integer != 0, documented[i].kind == "integer") << info->name;
            EXPECT_EQ(info->decimal != 0, documented[i].kind == "decimal") << info->name;
        }
        bool taken = false;
        for (size_t j = 0; j < i; ++j) taken |= documented[j].name == documented[i].name;
        EXPECT_EQ(std::string(info->field), taken ? documented[i].name + "@" + info->source : documented[i].name);
        EXPECT_TRUE(fieldNames.insert(info->field).second) << info->field;
    }
    EXPECT_EQ(riffmeta_property_at(documented.size()), nullptr);
    EXPECT_EQ(riffmeta_property_name(0), nullptr);
    EXPECT_EQ(riffmeta_property_name(0x10000), nullptr); // the cut marker is a flag, not a property
    const riffmeta_property_info* channels = riffmeta_property_at(baseCount - 2);
    EXPECT_TRUE(channels->integer && channels->stream) << channels->name;
    EXPECT_STREQ(channels->source, "fmt");
    const riffmeta_property_info* artist = riffmeta_property_at(0);
    EXPECT_FALSE(artist->integer || artist->stream || artist->decimal) << artist->name;
    EXPECT_STREQ(artist->source, "info");
}
