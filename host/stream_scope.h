// Which stream of an AVI file each property describes. The module emits a
// file's properties in file order: in an AVI file the first frame size is
// the main header's, and a stream's properties come together, its format
// (frame size, or channel count and sample rate) and then its name. The
// readable output groups them by this; any other output can say the same.
#ifndef RIFFMETA_HOST_STREAM_SCOPE_H
#define RIFFMETA_HOST_STREAM_SCOPE_H

#include <cstdint>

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

} // namespace riffmeta::host

#endif
