// Loading the module: the built one passes every check, and each broken
// one fails with its own one-line reason.

#include <gtest/gtest.h>

#include "host_test_util.h"
#include "module.h"

namespace riffmeta::host::test {
namespace {

// The facts come from the module that the other host tests share, so a wrong build shows up here
// by name and not as odd results elsewhere.
TEST(ModuleLoad, TheBuiltModulePassesEveryCheck)
{
    const ModuleInfo& info = TheModule().info();
    EXPECT_EQ(info.marker, VW_INTERFACE_MARKER);
    // The vectors are compared whole: a further file type, or the same two the other way round,
    // fails as well.
    EXPECT_EQ(info.fileTypes, (std::vector<int16_t>{VW_FILE_ID_WAVE, VW_FILE_ID_AVI}));
    // This is the form __DATE__ has, where a day below ten is padded with a space and not a zero:
    // "Jan  5 2031" matches and "Jan 5 2031" does not.
    EXPECT_TRUE(testing::internal::RE::FullMatch(info.buildDate, "[A-Z][a-z][a-z] [ 0-9][0-9] [0-9]{4}"))
        << info.buildDate;
    EXPECT_TRUE(testing::internal::RE::FullMatch(info.buildTime, "[0-9]{2}:[0-9]{2}:[0-9]{2}")) << info.buildTime;
}

TEST(ModuleLoad, EachBrokenModuleGivesItsOwnReason)
{
    ScratchDir dir;
    // This file exists and can be opened, so it fails in the loader for its content, unlike the
    // missing path beside it.
    std::string notElf = dir.Write("libnot.so", "this is text, not a library\n");
    struct Case {
        std::string path;
        std::string reasonPart;
    } cases[] = {
        {dir.path() + "/missing.so", "cannot load module"},
        {notElf, "cannot load module"},
        {RIFFMETA_NOT_A_FILTER_PATH, "is not a filter: it has no VwGetRtns"},
        {RIFFMETA_FAKE_MARKER_PATH, "has interface marker 0x12345678, not 0x52464D31"},
        {RIFFMETA_FAKE_TYPES_PATH, "does not read file type 1701"},
    };
    for (const Case& c : cases) {
        Result<std::unique_ptr<Module>> loaded = Module::Load(c.path);
        // The lines below ask for the reason, which only a failed load has, so a module that loads
        // ends the test here.
        ASSERT_FALSE(loaded) << c.path;
        EXPECT_NE(loaded.reason().find(c.reasonPart), std::string::npos) << loaded.reason();
        EXPECT_NE(loaded.reason().find(c.path), std::string::npos) << loaded.reason();
        EXPECT_EQ(loaded.reason().find('\n'), std::string::npos);
    }
}

} // namespace
} // namespace riffmeta::host::test
