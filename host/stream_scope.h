// Which stream of an AVI file each property describes. The module emits a
// file's properties in file order: in an AVI file the first frame size is
// the main header's, and a stream's properties come together, its format
// (frame size, or channel count and sample rate) and then its name. The
// readable output groups them by this; any other output can say the same.
#ifndef RIFFMETA_HOST_STREAM_SCOPE_H
#define RIFFMETA_HOST_STREAM_SCOPE_H

#include <cstdint>

#include <riffmeta/riffmeta.h>

#include "property_names.h"

namespace riffmeta::host {

class StreamScope {
public:
    // For a file of `fileType`: only an AVI file has streams.
    explicit StreamScope(int16_t fileType);

    struct Place {
        int stream = 0;      // 1 for the first stream; 0: the file itself
        bool starts = false; // the first property of that stream
    };
    // The place of the next property, given its number, in emitted order.
    Place Next(uint32_t number);

private:
    bool avi_;
    bool mainHeaderSeen_ = false;
    bool inStream_ = false;
    bool streamHasFormat_ = false;
    bool streamHasName_ = false;
    int stream_ = 0;
};

// Inline: called for every property of the readable output.
inline StreamScope::Place StreamScope::Next(uint32_t n)
{
    const bool formatStart = n == SO_PROPERTY_FRAME_WIDTH || n == SO_PROPERTY_CHANNELS;
    const bool formatPart = formatStart || n == SO_PROPERTY_FRAME_HEIGHT || n == SO_PROPERTY_SAMPLE_RATE;
    const bool mainHeaderPart =
        !mainHeaderSeen_ && !inStream_ && (n == SO_PROPERTY_FRAME_WIDTH || n == SO_PROPERTY_FRAME_HEIGHT);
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

#endif
