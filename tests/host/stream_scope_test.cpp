// The stream each property belongs to, from the order of the module's
// properties: the main header's frame size, formats and names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream_scope.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::host::test {
namespace {

// Each property as its stream, with '+' where a stream starts.
std::string Places(int16_t fileType, const std::vector<uint32_t>& numbers)
{
    StreamScope scope(fileType);
    std::string out;
    for (uint32_t number : numbers) {
        StreamScope::Place place = scope.Next(number);
        out += (out.empty() ? "" : " ") + std::string(place.starts ? "+" : "") + std::to_string(place.stream);
    }
    return out;
}

TEST(StreamScope, StreamsBeginWithAFormatOrAName)
{
    const uint32_t width = PropertyFrameWidth, height = PropertyFrameHeight, name = PropertyStreamName,
                   channels = PropertyChannels, rate = PropertySampleRate, title = PropertyTitle;
    struct Case {
        const char* what;
        int16_t fileType;
        std::vector<uint32_t> numbers;
        std::string places;
    } cases[] = {
        {"main header, a named video and a named audio stream, then INFO",
         FileIdAvi,
         {width, height, width, height, name, channels, rate, name, title},
         "0 0 +1 1 1 +2 2 2 0"},
        {"two audio streams without names",
         FileIdAvi,
         {width, height, channels, rate, channels, rate},
         "0 0 +1 1 +2 2"},
        {"names alone are streams of their own", FileIdAvi, {name, name, title, name}, "+1 +2 0 +3"},
        {"a stream after a file property still counts on", FileIdAvi, {channels, title, channels}, "+1 0 +2"},
        {"a WAVE file has no streams", FileIdWave, {channels, rate, name, title}, "0 0 0 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Places(c.fileType, c.numbers), c.places) << c.what;
}

} // namespace
} // namespace riffmeta::host::test
