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
    // One scope takes the whole list, because a number's place depends on those fed before it: in
    // width, height, width, the second width starts stream 1 only because the first was taken for
    // the main header.
    StreamScope scope(fileType);
    std::string out;
    for (uint32_t number : numbers) {
        StreamScope::Place place = scope.Next(number);
        // The separator depends on out being empty, so the string has no leading space. Stream 0
        // covers both main header and file-level properties, which this form cannot tell apart.
        out += (out.empty() ? "" : " ") + std::string(place.starts ? "+" : "") + std::to_string(place.stream);
    }
    return out;
}

// A name joins the open stream unless that stream already has one, so name, name gives "+1 +2". A
// title is placed at 0 and ends the stream without resetting the count: channels, title, channels
// gives "+1 0 +2".
TEST(StreamScope, StreamsBeginWithAFormatOrAName)
{
    const uint32_t width = SO_PROPERTY_FRAME_WIDTH, height = SO_PROPERTY_FRAME_HEIGHT, name = SO_PROPERTY_STREAM_NAME,
                   channels = SO_PROPERTY_CHANNELS, rate = SO_PROPERTY_SAMPLE_RATE, title = SO_PROPERTY_TITLE;
    struct Case {
        const char* what;
        int16_t fileType;
        std::vector<uint32_t> numbers;
        std::string places;
    } cases[] = {
        {"main header, a named video and a named audio stream, then INFO",
         VW_FILE_ID_AVI,
         {width, height, width, height, name, channels, rate, name, title},
         "0 0 +1 1 1 +2 2 2 0"},
        {"two audio streams without names",
         VW_FILE_ID_AVI,
         {width, height, channels, rate, channels, rate},
         "0 0 +1 1 +2 2"},
        {"names alone are streams of their own", VW_FILE_ID_AVI, {name, name, title, name}, "+1 +2 0 +3"},
        {"a stream after a file property still counts on", VW_FILE_ID_AVI, {channels, title, channels}, "+1 0 +2"},
        {"a WAVE file has no streams", VW_FILE_ID_WAVE, {channels, rate, name, title}, "0 0 0 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Places(c.fileType, c.numbers), c.places) << c.what;
}

} // namespace
} // namespace riffmeta::host::test
