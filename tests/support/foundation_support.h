// Helpers shared by the unit tests of the reader, the block, the local setup and
// the emitters: the buffer-size option for the life of a test, an owned
// reader, a prepared FilterProc, and files whose bytes differ from position
// to position.
#ifndef RIFFMETA_TESTS_FOUNDATION_SUPPORT_H
#define RIFFMETA_TESTS_FOUNDATION_SUPPORT_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/filter_proc.h"
#include "input/buf_stream.h"
#include "memory_io.h"
#include "output/so_table.h"
#include "recording_host.h"
#include <riffmeta/nuvex.h>

namespace riffmeta::test {

// Option 112 as the test wants it, cleared again afterwards so that the next
// test starts from the unset option (a 2 KB buffer).
class BufferOption {
public:
    BufferOption() { Clear(); }
    explicit BufferOption(uint32_t kilobytes) { Set(kilobytes); }
    ~BufferOption() { Clear(); }
    BufferOption(const BufferOption&) = delete;
    BufferOption& operator=(const BufferOption&) = delete;

    static void Set(uint32_t kilobytes)
    {
        UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, &kilobytes, sizeof kilobytes);
    }
    static void SetRaw(const std::string& value)
    {
        UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, value.data(), static_cast<uint32_t>(value.size()));
    }
    static void Clear() { UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, nullptr, 0); }
};

// Option 113 (extended properties) as the test wants it, cleared again
// afterwards: unset is how every other test runs.
class ExtendedPropertiesOption {
public:
    ExtendedPropertiesOption() { Clear(); }
    explicit ExtendedPropertiesOption(uint32_t value) { Set(value); }
    ~ExtendedPropertiesOption() { Clear(); }
    ExtendedPropertiesOption(const ExtendedPropertiesOption&) = delete;
    ExtendedPropertiesOption& operator=(const ExtendedPropertiesOption&) = delete;

    static void Set(uint32_t value) { UTSetGlobalOption(NUVEX_OPTION_EXTENDED_PROPERTIES, &value, sizeof value); }
    static void SetRaw(const std::string& value)
    {
        UTSetGlobalOption(NUVEX_OPTION_EXTENDED_PROPERTIES, value.data(), static_cast<uint32_t>(value.size()));
    }
    static void Clear() { UTSetGlobalOption(NUVEX_OPTION_EXTENDED_PROPERTIES, nullptr, 0); }
};

// A 32-bit word in the machine's byte order, as the option store holds it.
inline std::string MachineWord(uint32_t value)
{
    std::string out(sizeof value, '\0');
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

// A reader created over `io` and destroyed with the owner.
class OwnedReader {
public:
    explicit OwnedReader(MemoryIo& io) : stream_(BufCreate(io.io())) {}
    ~OwnedReader()
    {
        if (stream_ != nullptr) BufDestroy(stream_);
    }
    OwnedReader(const OwnedReader&) = delete;
    OwnedReader& operator=(const OwnedReader&) = delete;

    BufStream* get() const { return stream_; }
    BufStream* operator->() const { return stream_; }

private:
    BufStream* stream_;
};

// `size` bytes that differ from their neighbours, so a byte from the wrong
// place shows.
inline std::string DistinctBytes(size_t size)
{
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(GeneratedByte(static_cast<int64_t>(i)));
    return out;
}

// A FilterProc from VwAllocProc with its table reset, released with the
// owner; `Record` installs a RecordingHost's routines.
class PreparedProc {
public:
    PreparedProc() : proc_(VwAllocProc()) { SoTableReset(proc_); }
    ~PreparedProc() { VwFreeProc(proc_); }
    PreparedProc(const PreparedProc&) = delete;
    PreparedProc& operator=(const PreparedProc&) = delete;

    FilterProc* get() const { return proc_; }
    FilterProc* operator->() const { return proc_; }
    void Record(const RecordingHost& host) const { host.Install(proc_); }

private:
    FilterProc* proc_;
};

// The resumable state as two words, through VwGetData.
struct SavedState {
    uint32_t sectionPending;
    uint32_t fieldCounter;
    bool operator==(const SavedState&) const = default;
};
inline SavedState GetState(FilterProc* proc)
{
    unsigned char data[VW_STATE_BYTES];
    VwGetData(data, proc);
    SavedState state;
    std::memcpy(&state.sectionPending, data, 4);
    std::memcpy(&state.fieldCounter, data + 4, 4);
    return state;
}
inline void SetState(FilterProc* proc, SavedState state)
{
    unsigned char data[VW_STATE_BYTES];
    std::memcpy(data, &state.sectionPending, 4);
    std::memcpy(data + 4, &state.fieldCounter, 4);
    VwSetData(data, proc);
}

// The calls formatted by FormatCall, from index `from` on.
inline std::vector<std::string> FormatCalls(const std::vector<SoCall>& calls, size_t from = 0)
{
    std::vector<std::string> out;
    for (size_t i = from; i < calls.size(); ++i) out.push_back(FormatCall(calls[i]));
    return out;
}

} // namespace riffmeta::test

#endif
