// A file over 4 GiB through the C interface: a sparse file of 4 GiB + 60
// bytes whose last chunk header lies across 2^32. The read ends, and its JSON
// is the tool's, with the format chunk's two values and nothing from past
// 4 GiB or from the file's start read again.
#include <fcntl.h>
#include <riffmeta/riffmeta_host.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "riff_builder.h"

namespace {

using namespace riffmeta::test;

TEST(CApiSparseFile, AFileOver4GiBIsReadToWhere32BitPositionsEnd)
{
    std::string dir = std::string(RIFFMETA_TEST_TMP) + "/sparse-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    std::string path = dir + "/across.wav";
    const Bytes head =
        Bytes("RIFF") + Le32(0xFFFFFFFF) + "WAVE" + Chunk("fmt ", Fmt(2, 44100)) + "data" + Le32(0xFFFFFFFC - 44);
    const Bytes tail = List("INFO", Chunk("INAM", Z("Past")));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    bool written = ::ftruncate(fd, (int64_t{1} << 32) + 60) == 0 &&
                   ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
                   ::pwrite(fd, tail.data(), tail.size(), 0xFFFFFFFC) == static_cast<ssize_t>(tail.size());
    struct stat status {};
    bool sparse = ::fstat(fd, &status) == 0 && status.st_blocks * 512 < (int64_t{1} << 20);
    ::close(fd);
    ASSERT_TRUE(written);
    if (!sparse) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "no sparse files in " << dir;
    }

    char* message = nullptr;
    riffmeta_reader* reader = riffmeta_reader_open(RIFFMETA_MODULE_PATH, nullptr, &message);
    ASSERT_NE(reader, nullptr) << (message != nullptr ? message : "(no message)");
    riffmeta_free(message);
    char* json = nullptr;
    EXPECT_EQ(riffmeta_read_path(reader, path.c_str(), &json), RIFFMETA_OK);
    std::string text = json != nullptr ? json : "";
    riffmeta_free(json);
    riffmeta_reader_close(reader);

    // The tool's line for the same file.
    std::string command = std::string(RIFFMETA_TOOL_PATH) + " --jsonl '" + path + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string line;
    char block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;) line.append(block, got);
    ::pclose(pipe);
    std::filesystem::remove_all(dir);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    EXPECT_EQ(text, line);
    EXPECT_NE(text.find(R"("properties":[{"number":65546,"name":"container","source":"form","value":"RIFF",)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"({"number":224,"name":"channels","source":"fmt","value":2,)"), std::string::npos)
        << text;
    EXPECT_NE(text.find(R"({"number":225,"name":"sample_rate","source":"fmt","value":44100,)"), std::string::npos) << text;
    EXPECT_EQ(text.find(R"("number":187)"), std::string::npos) << text;
}

} // namespace
