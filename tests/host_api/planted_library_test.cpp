// The C interface used from a folder that holds a library under the name of
// each one it loads by name: the module found by default, libcurl at the
// first URL and the C++ runtime come from where they belong, and none of the
// planted copies is loaded.
#include <riffmeta/riffmeta_host.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "planted.h"
#include "servers.h"

namespace {

namespace http = riffmeta::host::test::http;
namespace fs = std::filesystem;
using riffmeta::test::PlantLibraries;
using riffmeta::test::TakePlantedMarker;

std::string Take(char* text)
{
    std::string copy = text != nullptr ? text : "(null)";
    riffmeta_free(text);
    return copy;
}

TEST(HostApiPlanted, NoLibraryIsLoadedFromTheWorkingFolder)
{
    fs::create_directories(RIFFMETA_TEST_TMP);
    std::string pattern = std::string(RIFFMETA_TEST_TMP) + "/planted.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string scratch = pattern;
    const std::string hostile = scratch + "/hostile";
    fs::create_directories(hostile);
    PlantLibraries(RIFFMETA_PLANTED_LIBRARY, hostile);
    http::Certificate certificate = http::MakeCertificate(scratch);
    http::Nginx nginx(RIFFMETA_SAMPLES_DIR, scratch, certificate);
    ASSERT_TRUE(nginx.ok()) << nginx.failure();

    // The planted copies do run when they are loaded.
    void* loaded = dlopen((hostile + "/liburing.so.2").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(loaded, nullptr) << dlerror();
    dlclose(loaded);
    ASSERT_EQ(TakePlantedMarker(hostile), hostile + "/liburing.so.2\n");

    const fs::path before = fs::current_path();
    fs::current_path(hostile);
    char* message = nullptr;
    riffmeta_reader* reader = riffmeta_reader_open(nullptr, nullptr, &message);
    EXPECT_NE(reader, nullptr) << Take(message);
    riffmeta_free(message);
    if (reader != nullptr) {
        const std::string path = std::string(RIFFMETA_SAMPLES_DIR) + "/tone.wav";
        for (const std::string& source : {path, nginx.Url("tone.wav")}) {
            char* json = nullptr;
            riffmeta_error_kind kind = source == path ? riffmeta_read_path(reader, source.c_str(), &json)
                                                      : riffmeta_read_url(reader, source.c_str(), &json);
            std::string result = Take(json);
            EXPECT_EQ(kind, RIFFMETA_OK) << source << ": " << result;
            EXPECT_NE(result.find("\"sample_rate\""), std::string::npos) << result;
        }
        riffmeta_reader_close(reader);
    }
    fs::current_path(before);
    EXPECT_EQ(TakePlantedMarker(hostile), "");
    fs::remove_all(scratch);
}

} // namespace
