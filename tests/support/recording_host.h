// RecordingHost: SO routines that keep every call the filter makes, with all
// of its arguments (user values included), and a rendering of the calls as
// properties so that tests compare what a document yields in a few lines.
#ifndef RIFFMETA_TESTS_RECORDING_HOST_H
#define RIFFMETA_TESTS_RECORDING_HOST_H

#include <cstdint>
#include <string>
#include <vector>

#include <riffmeta/riffmeta.h>

namespace riffmeta::test {

struct SoCall {
    SoRoutineId routine = 0;
    std::vector<uint64_t> args; // the leading arguments, widened
    void* user1 = nullptr;
    void* user2 = nullptr;
    // TagBegin of SO_TAG_PROPERTY: the cell's content at the call; FieldData:
    // the record's three words.
    std::vector<uint32_t> data;
};

// One call per line, e.g. "TagBegin(A0010004, 187, cell=187)".
std::string FormatCall(const SoCall& call);

class RecordingHost {
public:
    RecordingHost();
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    // Installs the nine recorders into `proc` through `setSoRtn` (after
    // VwLocalUp, which resets them).
    void Install(FilterProc* proc, VwSetSoRtnFn setSoRtn = VwSetSoRtn) const;

    // The routine of `id` that records into this host.
    static SoRoutine Recorder(SoRoutineId id);

    std::vector<SoCall> calls;
};

// The calls as properties, one string each, skipping each section's two
// opening calls: `187 "text"` for a text (bytes 0x20..0x7E as they are, every
// other code as \x{..}), `224 = 2` for a number (an extended one with its
// record's second word as the upper 32 bits; with its field number as
// `224 = 2 #0` when `withFields`), `charset 14B00000` for a character-set
// change, `break` for SoBreak. A malformed sequence renders as `?` lines.
std::vector<std::string> RenderProperties(const std::vector<SoCall>& calls, bool withFields = false);

} // namespace riffmeta::test

#endif
