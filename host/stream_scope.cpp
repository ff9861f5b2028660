// The stream a property belongs to, from the order the module emits them in.
#include "stream_scope.h"

#include <riffmeta/riffmeta.h>

#include "property_names.h"

namespace riffmeta::host {

StreamScope::StreamScope(int16_t fileType) : avi_(fileType == VW_FILE_ID_AVI) {}

StreamScope::Place StreamScope::Next(uint32_t n)
{
    const bool formatStart = n == SO_PROPERTY_FRAME_WIDTH || n == SO_PROPERTY_CHANNELS;
    const bool formatPart = formatStart || n == SO_PROPERTY_FRAME_HEIGHT || n == SO_PROPERTY_SAMPLE_RATE;
    const bool mainHeaderPart = !mainHeaderSeen_ && !inStream_ && (n == SO_PROPERTY_FRAME_WIDTH || n == SO_PROPERTY_FRAME_HEIGHT);
    if (!avi_ || !IsStreamProperty(n) || mainHeaderPart) {
        if (avi_ && n == SO_PROPERTY_FRAME_HEIGHT) mainHeaderSeen_ = true;
        if (!IsStreamProperty(n)) inStream_ = false;
        return {};
    }
    // A stream begins with a format once the current one has a format or a
    // name, or with a name once it has a name.
    Place place;
    if (!inStream_ || (formatStart && (streamHasFormat_ || streamHasName_)) ||
        (n == SO_PROPERTY_STREAM_NAME && streamHasName_)) {
        ++stream_;
        inStream_ = true;
        streamHasFormat_ = streamHasName_ = false;
        place.starts = true;
    }
    if (formatPart) streamHasFormat_ = true;
    if (n == SO_PROPERTY_STREAM_NAME) streamHasName_ = true;
    place.stream = stream_;
    return place;
}

} // namespace riffmeta::host
