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

PropertyPlace StreamPlacer::Place(uint32_t number)
{
    bool frameSize = number == SO_PROPERTY_FRAME_WIDTH || number == SO_PROPERTY_FRAME_HEIGHT;
    if (!avi_ || !IsStreamProperty(number)) {
        inStream_ = false;
        return {PropertyScope::File, 0};
    }
    if (!mainHeaderSeen_ && !inStream_ && frameSize) {
        if (number == SO_PROPERTY_FRAME_HEIGHT) mainHeaderSeen_ = true;
        return {PropertyScope::MainHeader, 0};
    }
    bool formatStart = number == SO_PROPERTY_FRAME_WIDTH || number == SO_PROPERTY_CHANNELS;
    bool isName = number == SO_PROPERTY_STREAM_NAME;
    if (!inStream_ || (formatStart && (streamHasFormat_ || streamHasName_)) || (isName && streamHasName_)) {
        ++stream_;
        inStream_ = true;
        streamHasFormat_ = streamHasName_ = false;
    }
    if (isName) {
        streamHasName_ = true;
    } else {
        streamHasFormat_ = true;
    }
    return {PropertyScope::Stream, stream_};
}

} // namespace riffmeta::host
