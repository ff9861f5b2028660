// Which part of a file each property describes. The module emits a flat list
// in file order; in an AVI file the first frame size is the main header's and
// each stream's format and name follow in stream order, so the place of every
// property can be worked out from the order alone. The readable output's
// "stream N:" groups and the JSON "scope" and "stream" keys both come from
// this one rule.
#ifndef RIFFMETA_HOST_STREAMS_H
#define RIFFMETA_HOST_STREAMS_H

#include <cstdint>
#include <string_view>

namespace riffmeta::host {

enum class PropertyScope : uint8_t {
    File,       // "file": the file as a whole (INFO and Exif texts, a WAVE file's format)
    MainHeader, // "main_header": the AVI main header's frame size
    Stream,     // "stream": one AVI stream's format or name
};

struct PropertyPlace {
    PropertyScope scope = PropertyScope::File;
    uint32_t stream = 0; // 1, 2, ... for PropertyScope::Stream; 0 otherwise
};

// "file", "main_header", "stream".
std::string_view PropertyScopeKey(PropertyScope scope);

// Places one file's properties, fed in the order the module emitted them.
// In an AVI file a stream begins with its format (a frame width or a channel
// count) once the current stream has a format or a name, with a name once it
// has a name, and with any stream property after a property of another kind;
// with the extended set, with its stream type (its stream header's first
// value) always, and the header's and format's further values stay in the
// stream they follow. The main header's own extended values (time per
// frame, frame and stream counts, OpenDML's frame count) describe the main
// header. A stream that yields no property is not counted.
class StreamPlacer {
public:
    explicit StreamPlacer(bool avi) : avi_(avi) {}

    PropertyPlace Place(uint32_t number);

private:
    bool avi_;
    bool mainHeaderSeen_ = false;
    bool inStream_ = false;
    bool streamHasFormat_ = false;
    bool streamHasName_ = false;
    uint32_t stream_ = 0;
};

// Places every property of one file: `properties` has a `number` and a
// `place` (the collector's Property).
template <class Properties>
void PlaceProperties(bool avi, Properties& properties)
{
    if (!avi) { // a WAVE file has no streams: everything describes the file
        for (auto& property : properties) property.place = {};
        return;
    }
    StreamPlacer placer(avi);
    for (auto& property : properties) property.place = placer.Place(property.number);
}

} // namespace riffmeta::host

#endif
