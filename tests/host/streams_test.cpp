// The placing rule: main header, streams and file-level properties from the
// order of an AVI file's properties alone; WAVE has no streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "streams.h"
#include <riffmeta/so_routines.h>

namespace riffmeta::host::test {
namespace {

constexpr uint32_t W = SO_PROPERTY_FRAME_WIDTH, H = SO_PROPERTY_FRAME_HEIGHT, C = SO_PROPERTY_CHANNELS,
                   R = SO_PROPERTY_SAMPLE_RATE, N = SO_PROPERTY_STREAM_NAME, T = SO_PROPERTY_TITLE;

// "m" main header, "f" file, "sK" stream K: one letter group per property.
std::string Places(bool avi, const std::vector<uint32_t>& numbers)
{
    struct Placed {
        uint32_t number;
        // A property that PlaceProperties skipped would show as "s99", which no expected string
        // contains, so a missed write fails the comparison.
        PropertyPlace place{PropertyScope::Stream, 99}; // stale: every one is placed anew
    };
    std::vector<Placed> properties;
    // Only the number is given here, so place keeps its stale default until the call below
    // overwrites it.
    for (uint32_t number : numbers) properties.push_back({number});
    PlaceProperties(avi, properties);
    std::string out;
    for (const Placed& placed : properties) {
        const PropertyPlace place = placed.place;
        if (!out.empty()) out += ' ';
        // The stream number is printed for the Stream scope alone, so whatever value it holds for
        // file and main header properties goes unchecked here.
        switch (place.scope) {
        case PropertyScope::File: out += 'f'; break;
        case PropertyScope::MainHeader: out += 'm'; break;
        case PropertyScope::Stream: out += 's' + std::to_string(place.stream); break;
        }
    }
    return out;
}

// What came before decides each place. In W, H, C, R, N the name joins the open stream and gives
// s1, but in W, H, N, C, R the name has already closed stream 1, so C opens s2. A text closes a
// stream too: R would share s1 with C, yet after C, T it becomes s2.
TEST(StreamPlacer, TheOrderOfAnAviFileSaysWhereEachPropertyBelongs)
{
    struct Case {
        const char* what;
        bool avi;
        std::vector<uint32_t> numbers;
        std::string places;
    } cases[] = {
        {"WAVE: everything is the file's", false, {C, R, T, C, R}, "f f f f f"},
        {"video and audio, named", true, {W, H, W, H, N, C, R, N, T}, "m m s1 s1 s1 s2 s2 s2 f"},
        {"audio only: no frame size in the main header", true, {W, H, C, R, N}, "m m s1 s1 s1"},
        {"two video streams", true, {W, H, W, H, N, W, H, N}, "m m s1 s1 s1 s2 s2 s2"},
        {"unnamed streams: a format starts the next", true, {W, H, W, H, C, R, C, R}, "m m s1 s1 s2 s2 s3 s3"},
        {"two names in a row: two streams", true, {W, H, N, N}, "m m s1 s2"},
        {"a name, then a format: the format begins the next stream", true, {W, H, N, C, R}, "m m s1 s2 s2"},
        {"a text between streams ends the stream", true, {W, H, C, T, R}, "m m s1 f s2"},
        {"no main header: the first frame size is taken for it", true, {W, H, C, R}, "m m s1 s1"},
        {"texts before the header", true, {T, W, H, W, H}, "f m m s1 s1"},
        {"names alone are streams of their own", true, {N, N, T, N}, "s1 s2 f s3"},
        {"a stream after a file property still counts on", true, {C, T, C}, "s1 f s2"},
    };
    // A mismatch reports the case's description and the loop goes on, so one run shows each
    // failing row.
    for (const Case& c : cases) EXPECT_EQ(Places(c.avi, c.numbers), c.places) << c.what;
}

} // namespace
} // namespace riffmeta::host::test
