// The placing rule, in the order the module's AVI handler emits: the main
// header's frame size, then per stream its format and its name.
#include "streams.h"

#include "property_names.h"
#include <riffmeta/so_routines.h>

namespace riffmeta::host {

std::string_view PropertyScopeKey(PropertyScope scope)
{
    switch (scope) {
    case PropertyScope::File: return "file";
    case PropertyScope::MainHeader: return "main_header";
    case PropertyScope::Stream: return "stream";
    }
    return "file";
}

namespace {

// The extended set's values of the main header list itself (avih, and the
// OpenDML header in it).
bool IsMainHeaderValue(uint32_t number)
{
    return number == SO_PROPERTY_AVI_MICROSECONDS_PER_FRAME || number == SO_PROPERTY_AVI_TOTAL_FRAMES ||
           number == SO_PROPERTY_AVI_STREAM_COUNT || number == SO_PROPERTY_AVI_ODML_TOTAL_FRAMES;
}

// The extended set's values that a stream header or format adds after the
// value that opens its part (the stream type, a frame width, a channel
// count): never the start of a stream.
bool IsStreamDetail(uint32_t number)
{
    return number >= SO_PROPERTY_AVI_STREAM_HANDLER && number <= SO_PROPERTY_AVI_AUDIO_BITS_PER_SAMPLE;
}

} // namespace

PropertyPlace StreamPlacer::Place(uint32_t number)
{
    bool frameSize = number == SO_PROPERTY_FRAME_WIDTH || number == SO_PROPERTY_FRAME_HEIGHT;
    if (avi_ && IsMainHeaderValue(number)) {
        // After them a frame size is a stream's, even from a main header too
        // short to hold one.
        mainHeaderSeen_ = true;
        inStream_ = false;
        return {PropertyScope::MainHeader, 0};
    }
    if (!avi_ || !IsStreamProperty(number)) {
        inStream_ = false;
        return {PropertyScope::File, 0};
    }
    if (!mainHeaderSeen_ && !inStream_ && frameSize) {
        if (number == SO_PROPERTY_FRAME_HEIGHT) mainHeaderSeen_ = true;
        return {PropertyScope::MainHeader, 0};
    }
    // A stream list's first stream header comes before its format and name:
    // its type always starts a stream.
    bool typeStart = number == SO_PROPERTY_AVI_STREAM_TYPE;
    bool formatStart = number == SO_PROPERTY_FRAME_WIDTH || number == SO_PROPERTY_CHANNELS;
    bool isName = number == SO_PROPERTY_STREAM_NAME;
    if (!inStream_ || typeStart || (formatStart && (streamHasFormat_ || streamHasName_)) ||
        (isName && streamHasName_)) {
        ++stream_;
        inStream_ = true;
        streamHasFormat_ = streamHasName_ = false;
    }
    if (isName) {
        streamHasName_ = true;
    } else if (!typeStart && !IsStreamDetail(number)) {
        streamHasFormat_ = true;
    }
    return {PropertyScope::Stream, stream_};
}

} // namespace riffmeta::host
