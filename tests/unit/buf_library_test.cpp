// The reader's library routines that the filter itself does not call: the
// 64-bit tell and seek, the close, the one-call HostIo wrappers and the opener
// of a related file.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "foundation_support.h"
#include "input/buf_library.h"
#include "memory_io.h"
#include "platform/process_heap_control.h"

namespace riffmeta::test {
namespace {

using Calls = std::vector<std::string>;

// Opened files, the files that can be opened and the record of open attempts are shared between
// tests, so TearDown empties all three. An attempt left over from one test would break the exact
// attempt counts in the next.
class ReaderLibrary : public ::testing::Test {
protected:
    void TearDown() override
    {
        ReleaseOpenedFiles();
        SharedFiles().clear();
        OpenAttempts().clear();
    }
    // Keeps option 112 unset, which gives readers the default capacity of 2048 that Read(2048) and
    // target + 2047 below count on.
    BufferOption option;
};

// ---- BufTell64 and BufSeek64 -------------------------------------------------

TEST_F(ReaderLibrary, Seek64ReachesPastFourGiBOnA64BitObject)
{
    MemoryIo io;
    io.generatedSize = int64_t{6} << 30;
    OwnedReader reader(io);
    // 5368709123, which needs more than 32 bits and lies inside the 6 GiB file.
    const int64_t target = (int64_t{5} << 30) + 3;
    EXPECT_EQ(BufSeek64(reader.get(), target, 0), 0);
    EXPECT_EQ(io.CallsSince(0), (Calls{"GetInfo(24)", "Seek64(0," + std::to_string(target) + ")"}));
    EXPECT_EQ(BufTell64(reader.get()), target);
    // BufTell keeps only the low 32 bits: 5368709123 comes back as 1073741827.
    EXPECT_EQ(BufTell(reader.get()), static_cast<uint32_t>(target));
    size_t before = io.log.size();
    EXPECT_EQ(BufGetByte(reader.get()), io.ByteAt(target));
    // The refill asks where the object stands, finds it at the target already and reads without a
    // second seek.
    EXPECT_EQ(io.CallsSince(before), (Calls{"GetInfo(24)", "Tell64", "Read(2048)"}));
    EXPECT_EQ(BufTell64(reader.get()), target + 1);

    // Inside the buffer, backwards and relative: only the GetInfo query.
    before = io.log.size();
    EXPECT_EQ(BufSeek64(reader.get(), -1, 1), 0);
    EXPECT_EQ(io.CallsSince(before), (Calls{"GetInfo(24)"}));
    EXPECT_EQ(BufGetByte(reader.get()), io.ByteAt(target));
    // The buffer covers target to target + 2047, so this is the last position that needs no
    // refill.
    EXPECT_EQ(BufSeek64(reader.get(), target + 2047, 0), 0);
    EXPECT_EQ(BufGetByte(reader.get()), io.ByteAt(target + 2047));
}

TEST_F(ReaderLibrary, Seek64UsesSeekAndTellOnA32BitObject)
{
    MemoryIo io(DistinctBytes(6000), false);
    OwnedReader reader(io);
    EXPECT_EQ(BufSeek64(reader.get(), 3000, 0), 0);
    EXPECT_EQ(io.CallsSince(0), (Calls{"GetInfo(24)", "Seek(0,3000)"}));
    EXPECT_EQ(BufGetByte(reader.get()), io.ByteAt(3000));
}

TEST_F(ReaderLibrary, Seek64FromTheEnd)
{
    struct Case {
        bool has64;
        Calls calls;
    };
    // The end is known only to the object: it is sought to 10 before the end, Tell gives 6000 - 10
    // = 5990, and that is then handled as a seek from the start. Nothing is buffered yet, so this
    // last step has to move the object too.
    const Case cases[] = {
        {true, {"GetInfo(24)", "Seek64(2,-10)", "Tell64", "Seek64(0,5990)"}},
        {false, {"GetInfo(24)", "Seek(2,-10)", "Tell", "Seek(0,5990)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.has64);
        MemoryIo io(DistinctBytes(6000), c.has64);
        OwnedReader reader(io);
        EXPECT_EQ(BufSeek64(reader.get(), -10, 2), 0);
        EXPECT_EQ(io.CallsSince(0), c.calls);
        EXPECT_EQ(BufTell64(reader.get()), 5990);
        EXPECT_EQ(BufGetByte(reader.get()), io.ByteAt(5990));
    }
}

TEST_F(ReaderLibrary, Seek64FromTheEndThatFailsChangesNothing)
{
    const IoOp failing[] = {IoOp::Seek64, IoOp::Tell64, IoOp::Seek, IoOp::Tell};
    for (IoOp op : failing) {
        // The fault must sit on the path the seek will take; on the other path it would not strike
        // and the seek would succeed.
        bool has64 = op == IoOp::Seek64 || op == IoOp::Tell64;
        SCOPED_TRACE(IoOpName(op));
        MemoryIo io(DistinctBytes(6000), has64);
        OwnedReader reader(io);
        // Five bytes read give the fields values other than those of a fresh reader, so a reset
        // would show in the comparisons below.
        for (int i = 0; i < 5; ++i) BufGetByte(reader.get());
        const BufStream saved = *reader.get();
        io.FailNext(op);
        EXPECT_EQ(BufSeek64(reader.get(), 0, 2), -1);
        EXPECT_EQ(reader->remaining, saved.remaining);
        EXPECT_EQ(reader->length, saved.length);
        EXPECT_EQ(reader->bufferPos, saved.bufferPos);
        EXPECT_EQ(reader->cursor, saved.cursor);
        // When Tell is what fails, the object has already moved to the end, yet byte 5 still comes
        // from the untouched buffer.
        EXPECT_EQ(BufGetByte(reader.get()), io.ByteAt(5));
    }
}

TEST_F(ReaderLibrary, Seek64ThatFailsStandsAtTheTarget)
{
    MemoryIo io(DistinctBytes(6000));
    OwnedReader reader(io);
    io.FailNext(IoOp::Seek64);
    // Unlike a seek from the end, the target is known without asking the object. The reader
    // therefore takes position 4000 even though it returns -1, and the next refill has to bring
    // the object there.
    EXPECT_EQ(BufSeek64(reader.get(), 4000, 0), -1);
    EXPECT_EQ(BufTell64(reader.get()), 4000);
    EXPECT_EQ(BufGetByte(reader.get()), io.ByteAt(4000));
}

// ---- BufClose ------------------------------------------------------------------

TEST_F(ReaderLibrary, CloseReleasesTheReaderAndClosesTheObject)
{
    for (bool closeFails : {false, true}) {
        SCOPED_TRACE(closeFails);
        MemoryIo io("abc");
        if (closeFails) io.fault = Fault{IoOp::Close, 1};
        // BufClose releases the record itself, so the test holds a plain pointer and does not
        // touch the stream after the call.
        BufStream* stream = BufCreate(io.io());
        ASSERT_NE(stream, nullptr);
        BufGetByte(stream);
        // Counted after creation, so that the difference holds only what BufClose releases.
        ProcessHeapCounts before = ProcessHeapGetCounts();
        size_t logged = io.log.size();
        EXPECT_EQ(BufClose(stream), closeFails ? -1 : 0);
        EXPECT_EQ(io.CallsSince(logged), (Calls{"Close"}));
        EXPECT_EQ(io.closed, !closeFails);
        EXPECT_EQ(ProcessHeapGetCounts().releases - before.releases, 2u); // buffer and record, in both cases
    }
}

// ---- The one-call HostIo wrappers ----------------------------------------------

// A HostIo whose every operation returns `result` and keeps its arguments.
struct FixedResultIo {
    // Must stay the first member: the operations receive a HostIo pointer and cast it back to the
    // whole struct, which works only while both start at the same address.
    HostIo ops;
    int32_t result = 0;
    std::vector<std::string> calls;

    FixedResultIo()
    {
        ops = HostIo{};
        ops.Read = [](HostIo* io, uint8_t* buffer, uint32_t count, uint32_t* bytesRead) {
            auto* self = reinterpret_cast<FixedResultIo*>(io);
            self->calls.push_back("Read(" + std::to_string(count) + ")");
            // The outputs are written whatever the result is, so the test can see that a wrapper
            // hands them through on failure too. Needs a count of at least 1.
            buffer[0] = 'r';
            *bytesRead = 1;
            return self->result;
        };
        ops.Seek = [](HostIo* io, uint16_t origin, uint32_t offset) {
            auto* self = reinterpret_cast<FixedResultIo*>(io);
            self->calls.push_back("Seek(" + std::to_string(origin) + "," + std::to_string(offset) + ")");
            return self->result;
        };
        ops.Tell = [](HostIo* io, uint32_t* position) {
            auto* self = reinterpret_cast<FixedResultIo*>(io);
            self->calls.push_back("Tell");
            *position = 0xC0000001u;
            return self->result;
        };
        ops.Seek64 = [](HostIo* io, uint16_t origin, int64_t offset) {
            auto* self = reinterpret_cast<FixedResultIo*>(io);
            self->calls.push_back("Seek64(" + std::to_string(origin) + "," + std::to_string(offset) + ")");
            return self->result;
        };
        ops.Tell64 = [](HostIo* io, int64_t* position) {
            auto* self = reinterpret_cast<FixedResultIo*>(io);
            self->calls.push_back("Tell64");
            *position = int64_t{5} << 30;
            return self->result;
        };
    }
};

TEST_F(ReaderLibrary, WrappersPassTheCallOnAndTurnAnyFailureIntoMinusOne)
{
    // Positive values catch a check for negative results only. INT32_MIN has 16 zero low bits, so
    // narrowing it to int16_t before the comparison would turn a failure into 0.
    const int32_t results[] = {0, -1, 1, 7, INT32_MIN, INT32_MAX};
    for (int32_t result : results) {
        SCOPED_TRACE(result);
        const int16_t expected = result == 0 ? 0 : -1;
        FixedResultIo io;
        io.result = result;
        HostIo* host = &io.ops;

        uint8_t buffer[4] = {};
        uint32_t bytesRead = 0;
        EXPECT_EQ(BufIoRead(host, buffer, 4, &bytesRead), expected);
        EXPECT_EQ(bytesRead, 1u);
        EXPECT_EQ(buffer[0], 'r');
        // The offset is -16 as a 32-bit pattern and must arrive unchanged, logged unsigned as
        // 4294967280.
        EXPECT_EQ(BufIoSeek(host, 2, 0xFFFFFFF0u), expected);
        uint32_t position = 0;
        EXPECT_EQ(BufIoTell(host, &position), expected);
        EXPECT_EQ(position, 0xC0000001u);
        EXPECT_EQ(BufIoSeek64(host, 0, int64_t{6} << 30), expected);
        int64_t position64 = 0;
        EXPECT_EQ(BufIoTell64(host, &position64), expected);
        // Cut to 32 bits, 5 GiB would come back as 1 GiB.
        EXPECT_EQ(position64, int64_t{5} << 30);
        // One host call for each wrapper, with no GetInfo query ahead of the 64-bit ones.
        EXPECT_EQ(io.calls, (Calls{"Read(4)", "Seek(2,4294967280)", "Tell", "Seek64(0,6442450944)", "Tell64"}));
    }
}

// ---- BufOpenRelated ---------------------------------------------------------------

TEST_F(ReaderLibrary, OpenRelatedTriesTheWholeNameFirst)
{
    SharedFiles()["C:\\media\\clip.wav"] = "whole";
    MemoryIo io("reference");
    OwnedReader reader(io);
    BufStream* opened = BufOpenRelated(reader.get(), "C:\\media\\clip.wav");
    ASSERT_NE(opened, nullptr);
    // A single attempt: once the whole name opens, the bare name is not tried.
    ASSERT_EQ(OpenAttempts().size(), 1u);
    EXPECT_EQ(OpenAttempts()[0].kind, HOST_IO_OPEN_PATH);
    EXPECT_EQ(OpenAttempts()[0].name, "C:\\media\\clip.wav");
    EXPECT_EQ(OpenAttempts()[0].flags, HOST_IO_OPEN_FLAGS);
    EXPECT_EQ(opened->io, LastOpenedFile()->io());
    EXPECT_EQ(opened->capacity, 2048u);
    EXPECT_EQ(BufGetByte(opened), 'w');
    EXPECT_EQ(io.TotalCalls(), 0); // the reference object is not read
    BufDestroy(opened);
}

TEST_F(ReaderLibrary, OpenRelatedFallsBackToTheLastComponentBesideTheReference)
{
    struct Case {
        const char* name;
        const char* bareName;
    };
    // The bare name starts after the last slash, backslash or colon, whichever comes latest:
    // "a/b\\c:clip.wav" is cut at the colon. A name without a separator is tried again as it is,
    // and "dir/" leaves an empty name that is still tried.
    const Case cases[] = {
        {"C:\\media\\clip.wav", "clip.wav"},
        {"media/sub/clip.wav", "clip.wav"},
        {"C:clip.wav", "clip.wav"},
        {"a/b\\c:clip.wav", "clip.wav"},
        {"a\\b/clip.wav", "clip.wav"},
        {"clip.wav", "clip.wav"},
        {"dir/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the relative open can succeed, because SharedFiles is empty here and the whole name
        // finds nothing.
        std::map<std::string, std::string> beside = {{c.bareName, "beside"}};
        MemoryIo io("reference");
        io.files = &beside;
        OwnedReader reader(io);
        // TearDown runs once after all cases, so each pass clears the attempts itself to count
        // exactly two.
        OpenAttempts().clear();
        BufStream* opened = BufOpenRelated(reader.get(), c.name);
        ASSERT_NE(opened, nullptr);
        ASSERT_EQ(OpenAttempts().size(), 2u);
        EXPECT_EQ(OpenAttempts()[0].kind, HOST_IO_OPEN_PATH);
        EXPECT_EQ(OpenAttempts()[0].name, c.name);
        EXPECT_EQ(OpenAttempts()[1].kind, HOST_IO_OPEN_RELATIVE);
        EXPECT_EQ(OpenAttempts()[1].name, c.bareName);
        EXPECT_EQ(OpenAttempts()[1].reference, io.io());
        EXPECT_EQ(OpenAttempts()[1].flags, HOST_IO_OPEN_FLAGS);
        EXPECT_EQ(BufGetByte(opened), 'b');
        BufDestroy(opened);
    }
}

TEST_F(ReaderLibrary, OpenRelatedGivesNullWhenNeitherNameOpens)
{
    MemoryIo io("reference");
    OwnedReader reader(io);
    ProcessHeapCounts before = ProcessHeapGetCounts();
    EXPECT_EQ(BufOpenRelated(reader.get(), "missing/clip.wav"), nullptr);
    EXPECT_EQ(OpenAttempts().size(), 2u);
    // No memory is taken for a reader until an object has been opened.
    EXPECT_EQ(ProcessHeapGetCounts().allocations, before.allocations);
}

TEST_F(ReaderLibrary, OpenRelatedClosesTheOpenedObjectWhenNoReaderCanBeMade)
{
    for (uint64_t failing : {1, 2}) { // the record, then the buffer
        SCOPED_TRACE(failing);
        SharedFiles()["clip.wav"] = "whole";
        MemoryIo io("reference");
        OwnedReader reader(io);
        ProcessHeapCounts before = ProcessHeapGetCounts();
        // Armed only after the reference reader exists, so that its own allocations do not use up
        // the count.
        ProcessHeapFailAt(failing);
        EXPECT_EQ(BufOpenRelated(reader.get(), "clip.wav"), nullptr);
        ProcessHeapFailAt(0);
        ASSERT_NE(LastOpenedFile(), nullptr);
        // The caller gets null and has no handle to the opened object, so BufOpenRelated must
        // close it itself.
        EXPECT_TRUE(LastOpenedFile()->closed);
        ProcessHeapCounts after = ProcessHeapGetCounts();
        // When the buffer is what fails, the record allocated before it must be released again.
        EXPECT_EQ(after.allocations - before.allocations, after.releases - before.releases);
        EXPECT_EQ(after.failures - before.failures, 1u);
    }
}

} // namespace
} // namespace riffmeta::test
