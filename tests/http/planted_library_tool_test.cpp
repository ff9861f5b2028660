// The tool run from a folder that holds a library under the name of each one
// it loads by name (libcurl for a URL, liburing for --io-uring, the module,
// the C++ runtime): none of them is loaded, and each run reads as it does
// elsewhere.
#include <dlfcn.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "http_fixture.h"
#include "planted.h"

namespace riffmeta::host::test {
namespace {

using riffmeta::test::PlantLibraries;
using riffmeta::test::TakePlantedMarker;

TEST(PlantedLibrary, TheToolLoadsNoLibraryFromTheWorkingFolder)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.nginx().ok()) << fixture.nginx().failure();
    ScratchDir hostile;
    PlantLibraries(RIFFMETA_PLANTED_LIBRARY, hostile.path());

    // The planted copies do run when they are loaded.
    void* loaded = dlopen((hostile.path() + "/libcurl.so.4").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(loaded, nullptr) << dlerror();
    dlclose(loaded);
    ASSERT_EQ(TakePlantedMarker(hostile.path()), hostile.path() + "/libcurl.so.4\n");

    const std::string wave = fixture.docroot() + "/info-first.wav";
    RunResult elsewhere = RunProgram(kToolPath, {"--jsonl", wave});
    ASSERT_EQ(elsewhere.exitStatus, 0) << elsewhere.err;
    const std::string wanted = elsewhere.out.substr(elsewhere.out.find(",\"ok\""));
    struct Case {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"a path, the module found by default", {"--jsonl", wave}},
        {"a URL, through libcurl", {"--jsonl", fixture.nginx().Url("info-first.wav")}},
        {"--io-uring, through liburing", {"--jsonl", "--io-uring", wave}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult run = RunProgram(kToolPath, c.args, {}, hostile.path());
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(TakePlantedMarker(hostile.path()), "");
        size_t ok = run.out.find(",\"ok\"");
        ASSERT_NE(ok, std::string::npos) << run.out << run.err;
        EXPECT_EQ(run.out.substr(ok), wanted);
    }
}

// An empty entry of LD_LIBRARY_PATH is the working folder too. The loader
// takes every library the tool needs from there first, which is the user's
// setting; but the optional ones, loaded by the tool itself, are still found
// only in the absolute folders of the search list.
TEST(PlantedLibrary, AnEmptyEntryOfTheLibraryPathDoesNotBringInTheOptionalLibraries)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.nginx().ok()) << fixture.nginx().failure();
    ScratchDir hostile;
    for (const char* name : {"libcurl.so.4", "liburing.so.2"})
        std::filesystem::copy_file(RIFFMETA_PLANTED_LIBRARY, hostile.path() + "/" + name);
    const std::string wave = fixture.docroot() + "/info-first.wav";
    for (const std::string& source : {fixture.nginx().Url("info-first.wav"), wave}) {
        SCOPED_TRACE(source);
        RunResult run = RunProgram("/usr/bin/env", {"LD_LIBRARY_PATH=/nonexistent::", kToolPath, "--jsonl",
                                                    "--io-uring", source}, {}, hostile.path());
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NE(run.out.find("\"ok\":true"), std::string::npos) << run.out;
        EXPECT_EQ(TakePlantedMarker(hostile.path()), "");
    }
}

} // namespace
} // namespace riffmeta::host::test
