// Options 112 and 113 as a host sets them: in the utility library that the
// host links, which is the one the loaded module asks (libnuvex.so, or
// nuvex.dll on Windows: one copy in the process either way).
#include <gtest/gtest.h>

#include "loaded_module.h"
#include "riff_builder.h"
#include <riffmeta/nuvex.h>

namespace riffmeta::test {
namespace {

struct BufferCase {
    uint32_t kilobytes; // 0: the option is cleared
    int64_t readBytes;  // what the reader's first Read asks for
};

class ReadBufferOption : public testing::TestWithParam<BufferCase> {
protected:
    void TearDown() override { UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, nullptr, 0); }
    LoadedModule module;
};

TEST_P(ReadBufferOption, SizesTheReadsOfTheModule)
{
    const BufferCase& c = GetParam();
    if (c.kilobytes != 0) {
        ASSERT_EQ(UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, &c.kilobytes, sizeof c.kilobytes), 0);
    } else {
        UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, nullptr, 0);
    }
    MemoryIo io(Riff("WAVE", Chunk("JUNK", Fill(5000)) + List("INFO", Chunk("INAM", Z("Far")))));
    DocumentResult result = RunDocument(module.entryPoints(), io, VW_FILE_ID_WAVE);
    std::vector<IoCall> reads = io.CallsOf(IoOp::Read);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.front().a, c.readBytes);
    EXPECT_EQ(result.properties(), std::vector<std::string>{R"(187 "Far")"});
}

INSTANTIATE_TEST_SUITE_P(Kilobytes, ReadBufferOption,
                         testing::Values(BufferCase{1, 1024}, BufferCase{4, 4096}, BufferCase{0, 2048}),
                         [](const testing::TestParamInfo<BufferCase>& info) {
                             return info.param.kilobytes == 0 ? std::string("Unset")
                                                              : std::to_string(info.param.kilobytes) + "KB";
                         });

// Option 113 asks for the text-cut marker: a file cut inside its title gets
// it, with the count of the title's bytes that were not read; unset, none.
TEST(ExtendedPropertiesOption, AsksForTheTextCutMarker)
{
    LoadedModule module;
    const Bytes file = Riff("WAVE", List("INFO", Chunk("INAM", Z("Cut here")))).substr(0, 32 + 3);
    for (uint32_t value : {0u, 1u}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(UTSetGlobalOption(NUVEX_OPTION_EXTENDED_PROPERTIES, &value, sizeof value), 0);
        DocumentResult result = RunDocument(module.entryPoints(), file, VW_FILE_ID_WAVE);
        std::vector<std::string> expected = {R"(187 "Cut")"};
        if (value != 0) {
            expected.insert(expected.begin(), std::to_string(SO_PROPERTY_CONTAINER) + R"( "RIFF")");
            expected.push_back(std::to_string(SO_PROPERTY_TEXT_CUT) + " = 6");
        }
        EXPECT_EQ(result.properties(), expected);
    }
    UTSetGlobalOption(NUVEX_OPTION_EXTENDED_PROPERTIES, nullptr, 0);
}

} // namespace
} // namespace riffmeta::test
