// The buffered reader over an in-memory HostIo: its buffer size, end of file,
// refills and the exact host calls they make on both positioning paths, seeks
// inside and outside the buffer, positions from 2 GiB up and the integer
// readers past the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "foundation_support.h"
#include "input/buf_stream.h"
#include "memory_io.h"
#include "platform/process_heap_control.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

using Calls = std::vector<std::string>;

// Each test starts and ends with option 112 unset.
class Reader : public ::testing::Test {
protected:
    BufferOption option;
};

// The host calls of one refill, on the 64-bit or the 32-bit path.
Calls RefillCalls(bool has64, uint32_t capacity, std::optional<int64_t> seekTo = std::nullopt)
{
    Calls calls = {"GetInfo(24)", has64 ? "Tell64" : "Tell"};
    if (seekTo) calls.push_back(std::string(has64 ? "Seek64" : "Seek") + "(0," + std::to_string(*seekTo) + ")");
    calls.push_back("Read(" + std::to_string(capacity) + ")");
    return calls;
}

std::string PathName(bool has64) { return has64 ? "64-bit path" : "32-bit path"; }

// ---- Buffer size ---------------------------------------------------------

struct CapacityCase {
    const char* name;
    std::optional<std::string> option; // raw value of option 112; nullopt = unset
    uint32_t capacity;
};

TEST_F(Reader, CapacityComesFromOption112AndEveryReadAsksForIt)
{
    const CapacityCase cases[] = {
        {"unset: the query fails", std::nullopt, 2048},
        {"1 KB", MachineWord(1), 1024},
        {"16 KB", MachineWord(16), 16384},
        {"1024 KB", MachineWord(1024), 1048576},
        {"0 KB", MachineWord(0), 2048},
        {"product with 1024 is 2^32", MachineWord(4194304), 2048},
        {"largest 32-bit value", MachineWord(0xFFFFFFFF), 2048},
        {"only the first word counts", MachineWord(3) + MachineWord(99), 3072},
        {"value too large for the 16-byte buffer", std::string(20, '\x01'), 2048},
    };
    for (const CapacityCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.option)
            BufferOption::SetRaw(*c.option);
        else
            BufferOption::Clear();
        MemoryIo io(DistinctBytes(c.capacity + 1));
        OwnedReader reader(io);
        ASSERT_NE(reader.get(), nullptr);
        EXPECT_EQ(reader->capacity, c.capacity);
        // A fresh reader is empty, stands at 0 and has asked the object nothing.
        EXPECT_EQ(reader->self, reader.get());
        EXPECT_EQ(reader->io, io.io());
        EXPECT_EQ(reader->bufferPos, 0);
        EXPECT_EQ(reader->length, 0u);
        EXPECT_EQ(reader->remaining, 0);
        EXPECT_EQ(BufTell(reader.get()), 0u);
        EXPECT_EQ(io.TotalCalls(), 0);

        for (int64_t i = 0; i < io.Size(); ++i) ASSERT_EQ(BufGetByte(reader.get()), io.ByteAt(i)) << i;
        EXPECT_EQ(BufGetByte(reader.get()), kBufEndOfFile);
        std::vector<IoCall> reads = io.CallsOf(IoOp::Read);
        ASSERT_EQ(reads.size(), 3u); // a full buffer, its one last byte, end of file
        for (const IoCall& read : reads) EXPECT_EQ(read.a, c.capacity);
    }
}

// ---- End of file ------------------------------------------------------------

struct TenByteCase {
    const char* name;
    std::optional<uint32_t> optionKb; // nullopt = unset, the query fails
    uint32_t shrinkTo;                // 0: keep; else a capacity below the buffer's size
    uint32_t capacity;
};

TEST_F(Reader, TenByteFileReadByteByByteThenEndOfFile)
{
    // Shrinking `capacity` below the allocated buffer makes a 10-byte file
    // take several refills, with a last one that ends exactly or short.
    const TenByteCase cases[] = {
        {"failed option query", std::nullopt, 0, 2048},
        {"option 1", 1, 0, 1024},
        {"option 16", 16, 0, 16384},
        {"capacity 1", 1, 1, 1},
        {"capacity 3", 1, 3, 3},
        {"capacity 9", 1, 9, 9},
        {"capacity 10", 1, 10, 10},
        {"capacity 11", 1, 11, 11},
    };
    const std::string file = "0123456789";
    for (bool has64 : {true, false}) {
        for (const TenByteCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + PathName(has64));
            if (c.optionKb)
                BufferOption::Set(*c.optionKb);
            else
                BufferOption::Clear();
            MemoryIo io(file, has64);
            OwnedReader reader(io);
            ASSERT_NE(reader.get(), nullptr);
            if (c.shrinkTo != 0) reader->capacity = c.shrinkTo;
            ASSERT_EQ(reader->capacity, c.capacity);

            EXPECT_EQ(BufTell(reader.get()), 0u);
            for (size_t i = 0; i < file.size(); ++i) {
                ASSERT_EQ(BufGetByte(reader.get()), file[i]) << i;
                ASSERT_EQ(BufTell(reader.get()), i + 1);
            }
            size_t dataReads = (file.size() + c.capacity - 1) / c.capacity;
            ASSERT_EQ(io.Count(IoOp::Read), static_cast<int>(dataReads));
            // End of file, and every read after it asks the object again.
            for (int extra = 1; extra <= 3; ++extra) {
                EXPECT_EQ(BufGetByte(reader.get()), kBufEndOfFile);
                EXPECT_EQ(BufTell(reader.get()), 11u);
                EXPECT_EQ(reader->remaining, -1);
                EXPECT_EQ(reader->length, 0u);
                EXPECT_EQ(io.Count(IoOp::Read), static_cast<int>(dataReads) + extra);
            }
            for (const IoCall& read : io.CallsOf(IoOp::Read)) EXPECT_EQ(read.a, c.capacity);
            EXPECT_EQ(io.Count(IoOp::Seek) + io.Count(IoOp::Seek64), 0);
        }
    }
}

TEST_F(Reader, EmptyFileGivesEndOfFileAndAsksAgainOnEveryRead)
{
    for (bool has64 : {true, false}) {
        SCOPED_TRACE(PathName(has64));
        MemoryIo io("", has64);
        OwnedReader reader(io);
        for (int i = 0; i < 3; ++i) {
            size_t before = io.log.size();
            EXPECT_EQ(BufGetByte(reader.get()), kBufEndOfFile);
            EXPECT_EQ(BufTell(reader.get()), 1u);
            EXPECT_EQ(io.CallsSince(before), RefillCalls(has64, 2048));
        }
    }
}

TEST_F(Reader, FailingReadIsEndOfFile)
{
    for (bool has64 : {true, false}) {
        SCOPED_TRACE(PathName(has64));
        // At the first refill: the reader looks exactly like one over an empty
        // file, and since the fault strikes once, the next read gets byte 0.
        {
            MemoryIo io("abc", has64);
            io.fault = Fault{IoOp::Read, 1};
            OwnedReader reader(io);
            EXPECT_EQ(BufGetByte(reader.get()), kBufEndOfFile);
            EXPECT_EQ(BufTell(reader.get()), 1u);
            EXPECT_EQ(reader->remaining, -1);
            EXPECT_EQ(reader->length, 0u);
            EXPECT_EQ(BufGetByte(reader.get()), 'a');
            EXPECT_EQ(BufTell(reader.get()), 1u);
        }
        // A failing Read that still reports bytes counts as 0 bytes too.
        {
            MemoryIo io("abc", has64);
            io.fault = Fault{IoOp::Read, 1, FaultKind::FailWithBytes};
            OwnedReader reader(io);
            EXPECT_EQ(BufGetByte(reader.get()), kBufEndOfFile);
            EXPECT_EQ(reader->length, 0u);
            EXPECT_EQ(BufTell(reader.get()), 1u);
        }
        // After a full buffer, with Read failing from then on.
        {
            MemoryIo io(DistinctBytes(3000), has64);
            io.fault = Fault{IoOp::Read, 2, FaultKind::Fail, true};
            OwnedReader reader(io);
            for (int i = 0; i < 2048; ++i) ASSERT_EQ(BufGetByte(reader.get()), io.ByteAt(i));
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(BufGetByte(reader.get()), kBufEndOfFile);
                EXPECT_EQ(BufTell(reader.get()), 2049u);
            }
        }
    }
}

TEST_F(Reader, ShortReadsAreAccepted)
{
    MemoryIo io("0123456789");
    io.fault = Fault{IoOp::Read, 1, FaultKind::ShortRead};
    OwnedReader reader(io);
    std::string got;
    for (int16_t b; (b = BufGetByte(reader.get())) != kBufEndOfFile;) got += static_cast<char>(b);
    EXPECT_EQ(got, "0123456789");
    EXPECT_EQ(BufTell(reader.get()), 11u);
    EXPECT_EQ(io.Count(IoOp::Read), 3); // 5 bytes, the other 5, end of file
}

// ---- Refills and the host calls they make ----------------------------------

TEST_F(Reader, RefillsCallGetInfoTellAndReadInThatOrder)
{
    for (bool has64 : {true, false}) {
        SCOPED_TRACE(PathName(has64));
        MemoryIo io(DistinctBytes(3000), has64);
        OwnedReader reader(io);
        ASSERT_EQ(BufGetByte(reader.get()), io.ByteAt(0));
        EXPECT_EQ(io.CallsSince(0), RefillCalls(has64, 2048));
        // The rest of the buffer costs no host call.
        size_t before = io.log.size();
        for (int i = 1; i < 2048; ++i) ASSERT_EQ(BufGetByte(reader.get()), io.ByteAt(i));
        EXPECT_EQ(io.log.size(), before);
        // The object already stands where the buffer ended: no seek.
        ASSERT_EQ(BufGetByte(reader.get()), io.ByteAt(2048));
        EXPECT_EQ(io.CallsSince(before), RefillCalls(has64, 2048));
        EXPECT_EQ(reader->bufferPos, 2048);
        EXPECT_EQ(reader->length, 952u);
    }
}

TEST_F(Reader, ObjectMovedBetweenRefillsIsSoughtBack)
{
    for (bool has64 : {true, false}) {
        SCOPED_TRACE(PathName(has64));
        MemoryIo io(DistinctBytes(3000), has64);
        OwnedReader reader(io);
        BufGetByte(reader.get());
        io.position = 17; // another party reads the same object
        for (int i = 1; i < 2048; ++i) ASSERT_EQ(BufGetByte(reader.get()), io.ByteAt(i));
        size_t before = io.log.size();
        EXPECT_EQ(BufGetByte(reader.get()), io.ByteAt(2048));
        EXPECT_EQ(io.CallsSince(before), RefillCalls(has64, 2048, 2048));
    }
}

struct RefillFaultCase {
    const char* name;
    IoOp op64;      // the operation that fails on the 64-bit path
    IoOp op32;      // and on the 32-bit path
    int64_t source; // where the Read then takes its bytes from
};

// Bytes from wherever the object stands are not the file's: a refill that
// cannot bring the object back ends the file there, counted like any end.
TEST_F(Reader, RefillThatCannotPositionTheObjectIsEndOfFile)
{
    struct Case {
        const char* name;
        IoOp op64, op32;
        std::optional<int16_t> byteAt; // the byte returned; none for the end
        Calls (*calls)(bool has64);
    };
    const Case cases[] = {
        // Where the object stands is unknown: it is sought back all the same.
        {"Tell fails", IoOp::Tell64, IoOp::Tell, 2048, [](bool has64) { return RefillCalls(has64, 2048, 2048); }},
        // No Read: it would serve byte 17 as if it were byte 2048.
        {"Seek fails", IoOp::Seek64, IoOp::Seek, std::nullopt,
         [](bool has64) {
             Calls calls = RefillCalls(has64, 2048, 2048);
             calls.pop_back();
             return calls;
         }},
    };
    for (bool has64 : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + PathName(has64));
            MemoryIo io(DistinctBytes(3000), has64);
            OwnedReader reader(io);
            for (int i = 0; i < 2048; ++i) BufGetByte(reader.get());
            io.position = 17;
            io.FailNext(has64 ? c.op64 : c.op32);
            size_t before = io.log.size();
            uint32_t endsBefore = BufEndOfFileCount(reader.get());
            int16_t byte = BufGetByte(reader.get());
            EXPECT_EQ(byte, c.byteAt ? io.ByteAt(*c.byteAt) : kBufEndOfFile);
            EXPECT_EQ(BufEndOfFileCount(reader.get()) - endsBefore, c.byteAt ? 0u : 1u);
            EXPECT_EQ(io.CallsSince(before), c.calls(has64));
            EXPECT_EQ(reader->bufferPos, 2048);
            // The fault struck once: the next refill positions and reads.
            if (!c.byteAt) {
                EXPECT_EQ(BufGetByte(reader.get()), io.ByteAt(2048));
            }
        }
    }
}

TEST_F(Reader, NothingIsAllocatedAfterCreation)
{
    MemoryIo io(DistinctBytes(6000));
    OwnedReader reader(io);
    ProcessHeapCounts before = ProcessHeapGetCounts();
    while (BufGetByte(reader.get()) != kBufEndOfFile) {}
    BufSeek(reader.get(), 100, 0);
    BufReadDwordLE(reader.get());
    BufReadDwordBE(reader.get());
    BufSeek(reader.get(), 0, 2);
    BufSeek(reader.get(), 5000, 0);
    BufReadWordLE(reader.get());
    ProcessHeapCounts after = ProcessHeapGetCounts();
    EXPECT_EQ(after.allocations, before.allocations);
    EXPECT_EQ(after.releases, before.releases);
}

// ---- Runs of buffered bytes -----------------------------------------------

// A run hands on the buffered bytes as BufGetByte would: each byte the file's
// next, the reader past it when it is given, no host call, and the reader
// going on after the run where the run stopped.
TEST_F(Reader, RunsGiveTheBufferedBytesWithTheReaderPastEach)
{
    const std::string file = DistinctBytes(3000);
    struct RunCase {
        const char* name;
        uint32_t max;
        uint32_t length; // after one BufGetByte: 2047 bytes are buffered
    };
    const RunCase cases[] = {
        {"fewer than buffered", 10, 10},
        {"exactly what is buffered", 2047, 2047},
        {"more than buffered: the run stops at the buffer's end", 5000, 2047},
        {"none asked", 0, 0},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryIo io(file);
        OwnedReader reader(io);
        BufStream* stream = reader.get();
        BufRun run = {};
        EXPECT_EQ(BufTakeRun(stream, c.max, &run), 0u) << "nothing is buffered before the first Read";
        EXPECT_FALSE(BufHolds(stream, 1));
        ASSERT_EQ(BufGetByte(stream), static_cast<uint8_t>(file[0]));
        EXPECT_TRUE(BufHolds(stream, 2047));
        EXPECT_FALSE(BufHolds(stream, 2048));
        size_t callsBefore = io.log.size();
        ASSERT_EQ(BufTakeRun(stream, c.max, &run), c.length);
        EXPECT_EQ(BufTell64(stream), 1) << "taking a run moves nothing";
        uint32_t given = 0;
        while (!BufRunDone(&run)) {
            ASSERT_LT(given, c.length);
            EXPECT_EQ(BufRunByte(stream, &run), static_cast<uint8_t>(file[1 + given]));
            ++given;
            EXPECT_EQ(BufTell64(stream), 1 + given);
        }
        EXPECT_EQ(given, c.length);
        EXPECT_EQ(io.log.size(), callsBefore);
        int16_t next = BufGetByte(stream);
        EXPECT_EQ(next, static_cast<uint8_t>(file[1 + given]));
        EXPECT_EQ(io.log.size() > callsBefore, 1 + given == 2048) << "a refill only past the buffer's end";
    }
}

TEST_F(Reader, NoRunAtTheEndOfTheFile)
{
    MemoryIo io("ab");
    OwnedReader reader(io);
    BufStream* stream = reader.get();
    BufGetByte(stream);
    BufGetByte(stream);
    BufRun run = {};
    EXPECT_EQ(BufTakeRun(stream, 10, &run), 0u) << "used up";
    EXPECT_EQ(BufGetByte(stream), kBufEndOfFile);
    EXPECT_EQ(BufTakeRun(stream, 10, &run), 0u) << "at the end of the file";
    EXPECT_FALSE(BufHolds(stream, 1));
}

// ---- Seeks -----------------------------------------------------------------

struct SeekCase {
    const char* name;
    uint32_t offset;
    uint16_t origin;
    uint32_t target;
    bool inside; // among the buffered bytes: no Seek(0, target)
    Calls calls; // the host calls BufSeek makes
};

TEST_F(Reader, SeeksInsideTheBufferCallNothingAndOthersSeekTheObject)
{
    // The second buffer of a 6000-byte file is loaded: bufferPos 2048,
    // length 2048, logical position 2049.
    const uint32_t B = 2048, L = 2048;
    const SeekCase cases[] = {
        {"last buffered byte", B + L - 1, 0, B + L - 1, true, {}},
        {"just past the buffered bytes", B + L, 0, B + L, false, {"Seek(0,4096)"}},
        {"first buffered byte", B, 0, B, true, {}},
        {"just before the buffer", B - 1, 0, B - 1, false, {"Seek(0,2047)"}},
        {"forward inside", 3000, 0, 3000, true, {}},
        {"start of the file", 0, 0, 0, false, {"Seek(0,0)"}},
        {"relative, forward inside", 100, 1, 2149, true, {}},
        {"relative, one back", 0xFFFFFFFFu, 1, 2048, true, {}},
        {"relative, past the end of the file", 5000, 1, 7049, false, {"Seek(0,7049)"}},
        {"from the end, offset 0", 0, 2, 6000, false, {"Seek(2,0)", "Tell", "Seek(0,6000)"}},
        {"from the end, back into the buffer", 0u - 2000u, 2, 4000, true, {"Seek(2,-2000)", "Tell"}},
        {"any other origin counts from the start", 100, 7, 100, false, {"Seek(0,100)"}},
    };
    for (bool has64 : {true, false}) {
        for (const SeekCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + PathName(has64));
            MemoryIo io(DistinctBytes(6000), has64);
            OwnedReader reader(io);
            for (uint32_t i = 0; i < B + 1; ++i) BufGetByte(reader.get());
            ASSERT_EQ(reader->bufferPos, B);
            ASSERT_EQ(reader->length, L);

            size_t before = io.log.size();
            EXPECT_EQ(BufSeek(reader.get(), c.offset, c.origin), 0);
            // BufSeek uses the 32-bit Seek and Tell whatever GetInfo would say.
            EXPECT_EQ(io.CallsSince(before), c.calls);
            EXPECT_EQ(BufTell(reader.get()), c.target);
            if (c.inside) {
                EXPECT_EQ(reader->bufferPos, B);
                EXPECT_EQ(reader->length, L);
            } else {
                EXPECT_EQ(reader->bufferPos, c.target);
                EXPECT_EQ(reader->length, 0u);
                EXPECT_EQ(reader->remaining, 0);
            }
            // From there on the bytes are the file's, across the next refill.
            before = io.log.size();
            for (int64_t p = c.target; p < c.target + 3000; ++p) {
                int16_t expected = p < io.Size() ? io.ByteAt(p) : kBufEndOfFile;
                ASSERT_EQ(BufGetByte(reader.get()), expected) << p;
                if (expected == kBufEndOfFile) break;
            }
            // After a seek of the object, the refill finds it in place.
            if (!c.inside) {
                Calls after = io.CallsSince(before);
                after.resize(std::min<size_t>(after.size(), 3));
                EXPECT_EQ(after, RefillCalls(has64, 2048));
            }
        }
    }
}

TEST_F(Reader, SeekAtEndOfFileLeavesTheAtEndState)
{
    const uint32_t targets[] = {3, 10};
    for (uint32_t target : targets) {
        SCOPED_TRACE(target);
        MemoryIo io("0123456789");
        OwnedReader reader(io);
        while (BufGetByte(reader.get()) != kBufEndOfFile) {}
        ASSERT_EQ(BufTell(reader.get()), 11u);
        size_t before = io.log.size();
        EXPECT_EQ(BufSeek(reader.get(), target, 0), 0);
        EXPECT_EQ(io.CallsSince(before), (Calls{"Seek(0," + std::to_string(target) + ")"}));
        EXPECT_EQ(reader->length, 0u);
        EXPECT_EQ(reader->remaining, 0);
        EXPECT_EQ(BufTell(reader.get()), target);
        before = io.log.size();
        int16_t expected = target < 10 ? io.ByteAt(target) : kBufEndOfFile;
        EXPECT_EQ(BufGetByte(reader.get()), expected);
        EXPECT_EQ(io.CallsSince(before), RefillCalls(true, 2048));
        EXPECT_EQ(BufTell(reader.get()), target + 1);
    }
}

TEST_F(Reader, SeekFromTheEndThatFailsLeavesTheFieldsUnchanged)
{
    struct Case {
        const char* name;
        IoOp failing;
        Calls calls;
    };
    const Case cases[] = {
        {"Seek fails", IoOp::Seek, {"Seek(2,0)"}},
        {"Tell fails", IoOp::Tell, {"Seek(2,0)", "Tell"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryIo io(DistinctBytes(6000));
        OwnedReader reader(io);
        for (int i = 0; i < 5; ++i) BufGetByte(reader.get());
        const BufStream saved = *reader.get();
        io.FailNext(c.failing);
        size_t before = io.log.size();
        EXPECT_EQ(BufSeek(reader.get(), 0, 2), -1);
        EXPECT_EQ(io.CallsSince(before), c.calls);
        EXPECT_EQ(reader->remaining, saved.remaining);
        EXPECT_EQ(reader->length, saved.length);
        EXPECT_EQ(reader->bufferPos, saved.bufferPos);
        EXPECT_EQ(reader->cursor, saved.cursor);
        EXPECT_EQ(reader->buffer, saved.buffer);
        EXPECT_EQ(reader->capacity, saved.capacity);
        EXPECT_EQ(BufGetByte(reader.get()), io.ByteAt(5));
    }
}

TEST_F(Reader, FailingSeekStandsAtTheTargetAndTheNextReadSeeksAgain)
{
    for (bool has64 : {true, false}) {
        SCOPED_TRACE(PathName(has64));
        MemoryIo io(DistinctBytes(6000), has64);
        OwnedReader reader(io);
        BufGetByte(reader.get());
        io.FailNext(IoOp::Seek);
        EXPECT_EQ(BufSeek(reader.get(), 5000, 0), -1);
        EXPECT_EQ(BufTell(reader.get()), 5000u);
        EXPECT_EQ(reader->bufferPos, 5000);
        EXPECT_EQ(reader->length, 0u);
        EXPECT_EQ(reader->remaining, 0);
        size_t before = io.log.size();
        EXPECT_EQ(BufGetByte(reader.get()), io.ByteAt(5000));
        EXPECT_EQ(io.CallsSince(before), RefillCalls(has64, 2048, 5000));
    }
}

// ---- Positions of 2 GiB and above -------------------------------------------

TEST_F(Reader, PositionsFrom2GiBTo4GiBAreZeroExtendedOnBothPaths)
{
    const int64_t fileSize = 0xFFFFFFF8; // 4 GiB less 8, generated
    const uint32_t targets[] = {0x80000000u, 0x80000001u, 0xC0000010u, 0xFFFFF000u};
    for (bool has64 : {true, false}) {
        for (uint32_t target : targets) {
            SCOPED_TRACE(std::to_string(target) + ", " + PathName(has64));
            MemoryIo io({}, has64);
            io.generatedSize = fileSize;
            OwnedReader reader(io);
            EXPECT_EQ(BufSeek(reader.get(), target, 0), 0);
            EXPECT_EQ(io.CallsSince(0), (Calls{"Seek(0," + std::to_string(target) + ")"}));
            EXPECT_EQ(reader->bufferPos, static_cast<int64_t>(target));
            EXPECT_EQ(BufTell(reader.get()), target);

            size_t before = io.log.size();
            EXPECT_EQ(BufGetByte(reader.get()), io.ByteAt(target));
            EXPECT_EQ(io.CallsSince(before), RefillCalls(has64, 2048));
            // Moved away, the object is brought back to the next buffer's start.
            io.position = 0;
            for (int i = 1; i < 2048; ++i) ASSERT_EQ(BufGetByte(reader.get()), io.ByteAt(target + i));
            before = io.log.size();
            int64_t next = static_cast<int64_t>(target) + 2048;
            EXPECT_EQ(BufGetByte(reader.get()), io.ByteAt(next));
            EXPECT_EQ(io.CallsSince(before), RefillCalls(has64, 2048, next));
            EXPECT_EQ(BufTell(reader.get()), static_cast<uint32_t>(next + 1));
        }
    }
}

TEST_F(Reader, EndOfAFileJustBelow4GiB)
{
    const int64_t fileSize = 0xFFFFFFF8;
    for (bool has64 : {true, false}) {
        SCOPED_TRACE(PathName(has64));
        MemoryIo io({}, has64);
        io.generatedSize = fileSize;
        OwnedReader reader(io);
        // The length, as VwStreamOpen finds it.
        EXPECT_EQ(BufSeek(reader.get(), 0, 2), 0);
        EXPECT_EQ(io.CallsSince(0), (Calls{"Seek(2,0)", "Tell", "Seek(0,4294967288)"}));
        EXPECT_EQ(BufTell(reader.get()), 0xFFFFFFF8u);
        // The last bytes, then the end.
        EXPECT_EQ(BufSeek(reader.get(), 0xFFFFFFF0u, 0), 0);
        for (int64_t p = 0xFFFFFFF0; p < fileSize; ++p) ASSERT_EQ(BufGetByte(reader.get()), io.ByteAt(p));
        EXPECT_EQ(BufGetByte(reader.get()), kBufEndOfFile);
        EXPECT_EQ(BufTell(reader.get()), 0xFFFFFFF9u);
        // A relative step across 2 GiB.
        EXPECT_EQ(BufSeek(reader.get(), 0x7FFFFFF0u, 0), 0);
        EXPECT_EQ(BufSeek(reader.get(), 0x20, 1), 0);
        EXPECT_EQ(BufTell(reader.get()), 0x80000010u);
        EXPECT_EQ(BufGetByte(reader.get()), io.ByteAt(0x80000010));
    }
}

// A file of 4 GiB read through 32-bit positions ends at 4 GiB: a Seek to
// the next buffer would wrap to the file's start and serve its first bytes
// as if they followed. Neither path reads past the end.
TEST_F(Reader, FileOf4GiBEndsOnBothPaths)
{
    const int64_t fileSize = int64_t{1} << 32;
    for (bool has64 : {true, false}) {
        SCOPED_TRACE(PathName(has64));
        MemoryIo io({}, has64);
        io.generatedSize = fileSize;
        OwnedReader reader(io);
        EXPECT_EQ(BufSeek(reader.get(), 0xFFFFFFF0u, 0), 0);
        for (int64_t p = 0xFFFFFFF0; p < fileSize; ++p) ASSERT_EQ(BufGetByte(reader.get()), io.ByteAt(p));
        size_t before = io.log.size();
        EXPECT_EQ(BufGetByte(reader.get()), kBufEndOfFile);
        EXPECT_EQ(BufGetByte(reader.get()), kBufEndOfFile);
        // The 32-bit path asks no position it cannot name, and reads nothing.
        if (has64) {
            EXPECT_EQ(io.CallsOf(IoOp::Seek).size(), 1u);
        } else {
            EXPECT_EQ(io.CallsSince(before), (Calls{"GetInfo(24)", "GetInfo(24)"}));
        }
    }
}

// ---- Integer readers ----------------------------------------------------------

enum class IntReader { WordLE, DwordLE, DwordBE };

struct IntCase {
    const char* name;
    IntReader reader;
    std::string bytes; // the whole file; bytes missing for the value are past the end
    uint32_t expected;
};

TEST_F(Reader, IntegerReadersIncludingBytesPastTheEnd)
{
    const IntCase cases[] = {
        {"word", IntReader::WordLE, "\x34\x12", 0x1234},
        {"word, high byte past the end", IntReader::WordLE, "\x34", 0xFF34},
        {"word, both past the end", IntReader::WordLE, "", 0xFEFF},
        {"word of all ones", IntReader::WordLE, "\xFF\xFF", 0xFFFF},
        {"LE dword", IntReader::DwordLE, "\x44\x33\x22\x11", 0x11223344},
        {"LE dword, last byte past the end", IntReader::DwordLE, "\x44\x33\x22", 0xFF223344},
        {"LE dword, two past the end", IntReader::DwordLE, "\x44\x33", 0xFEFF3344},
        {"LE dword, three past the end", IntReader::DwordLE, "\x44", 0xFEFEFF44},
        {"LE dword, all past the end", IntReader::DwordLE, "", 0xFEFEFEFF},
        {"LE dword of all ones", IntReader::DwordLE, "\xFF\xFF\xFF\xFF", 0xFFFFFFFF},
        {"BE dword", IntReader::DwordBE, "\x11\x22\x33\x44", 0x11223344},
        {"BE dword with the top bit", IntReader::DwordBE, std::string("\x80\x00\x00\x01", 4), 0x80000001},
        {"BE dword, last byte past the end", IntReader::DwordBE, "\x11\x22\x33", 0x112232FF},
        {"BE dword, all past the end", IntReader::DwordBE, "", 0xFEFEFEFF},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryIo io(c.bytes);
        OwnedReader reader(io);
        uint32_t value = 0;
        size_t width = 4;
        switch (c.reader) {
        case IntReader::WordLE:
            value = BufReadWordLE(reader.get());
            width = 2;
            break;
        case IntReader::DwordLE: value = BufReadDwordLE(reader.get()); break;
        case IntReader::DwordBE: value = BufReadDwordBE(reader.get()); break;
        }
        EXPECT_EQ(value, c.expected) << std::hex << value;
        bool pastEnd = c.bytes.size() < width;
        EXPECT_EQ(BufEndOfFileCount(reader.get()), pastEnd ? width - c.bytes.size() : 0);
        EXPECT_EQ(BufTell(reader.get()), c.bytes.size() + (pastEnd ? 1 : 0));
    }
}

TEST_F(Reader, IntegersAcrossRefills)
{
    MemoryIo io("\x44\x33\x22\x11\x11\x22\x33\x44\x34\x12");
    OwnedReader reader(io);
    reader->capacity = 1; // a refill for every byte
    EXPECT_EQ(BufReadDwordLE(reader.get()), 0x11223344u);
    EXPECT_EQ(BufReadDwordBE(reader.get()), 0x11223344u);
    EXPECT_EQ(BufReadWordLE(reader.get()), 0x1234u);
    EXPECT_EQ(io.Count(IoOp::Read), 10);
}

// Whether an integer's bytes are all buffered or straddle a refill, at every
// offset against the buffer's edge: the same values, the same position.
TEST_F(Reader, IntegersAtEveryOffsetFromTheBufferEdge)
{
    const std::string bytes = DistinctBytes(24); // the 11 read and the one after, from any start below 12
    auto at = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
    for (uint32_t capacity = 1; capacity <= 12; ++capacity) {
        for (size_t start = 0; start < capacity; ++start) {
            SCOPED_TRACE("capacity " + std::to_string(capacity) + ", start " + std::to_string(start));
            MemoryIo io(bytes);
            OwnedReader reader(io);
            reader->capacity = capacity;
            for (size_t i = 0; i < start; ++i) ASSERT_EQ(BufGetByte(reader.get()), static_cast<int16_t>(at(i)));
            size_t p = start;
            EXPECT_EQ(BufReadWordLE(reader.get()), at(p) | at(p + 1) << 8);
            p += 2;
            EXPECT_EQ(BufReadDwordLE(reader.get()), at(p) | at(p + 1) << 8 | at(p + 2) << 16 | at(p + 3) << 24);
            p += 4;
            EXPECT_EQ(BufReadDwordBE(reader.get()), at(p) << 24 | at(p + 1) << 16 | at(p + 2) << 8 | at(p + 3));
            p += 4;
            EXPECT_EQ(BufTell(reader.get()), p);
            EXPECT_EQ(BufGetByte(reader.get()), static_cast<int16_t>(at(p)));
            EXPECT_EQ(BufEndOfFileCount(reader.get()), 0u);
        }
    }
}

} // namespace
} // namespace riffmeta::test
