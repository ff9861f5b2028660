// The host's IO object over a caller's read, seek and size callbacks (the
// C interface's riffmeta_io), for bytes that live in a host language's
// stream rather than in a file. The first block is read ahead for the
// identification and serves the module's Reads inside it, as a file's does;
// the caller's own position is followed so that it is sought only when a
// Read does not continue where the last one ended.
#ifndef RIFFMETA_HOST_CALLBACK_IO_H
#define RIFFMETA_HOST_CALLBACK_IO_H

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <riffmeta/host_io.h>
#include <riffmeta/riffmeta_host.h>

#include "file_io.h"
#include "source.h"

namespace riffmeta::host {

// Standard layout with the operations first, so the module's HostIo* is this
// object's address. Not copyable: the module keeps that address.
struct CallbackHostIo {
    HostIo ops;
    riffmeta_io callbacks;
    uint64_t size = 0;           // from the size callback, at Open
    uint64_t position = 0;       // the module's position
    uint64_t callerPosition = 0; // where the caller's stream stands, when known
    bool callerPositionKnown = false;
    std::string failure; // the first failed callback, empty if none
    uint64_t readCalls = 0;
    std::array<uint8_t, kHeadBlockBytes> headBlock{};
    std::span<const uint8_t> head; // the part of headBlock that was read

    explicit CallbackHostIo(const riffmeta_io& io);
    CallbackHostIo(const CallbackHostIo&) = delete;
    CallbackHostIo& operator=(const CallbackHostIo&) = delete;

    // Asks the length and reads the first block. False when a callback
    // failed; `failure` says which.
    bool Begin();

    // Reads up to `count` bytes at `position` into `buffer`, asking the read
    // callback until it has them or the data end; false when a callback
    // failed (what was read before stays counted in `got`).
    bool ReadAt(uint64_t offset, uint8_t* buffer, size_t count, size_t& got);

    HostIo* io() { return &ops; }
};

// The documents of a caller's callbacks, one at a time: Use() names the
// callbacks of the next Open, whose location only names the document.
// Failures of the callbacks are of the kind "io".
class CallbackSource final : public DocumentSource {
public:
    void Use(const riffmeta_io& callbacks) { callbacks_ = callbacks; }

    Result<OpenedDocument> Open(const std::string& location) override;
    std::optional<Error> ReadFailure() const override;
    IoCost Cost() const override;
    void Close() override { io_.reset(); }

private:
    riffmeta_io callbacks_{};
    std::optional<CallbackHostIo> io_;
};

} // namespace riffmeta::host

#endif
