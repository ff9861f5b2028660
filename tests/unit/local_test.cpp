// Local setup and teardown: the reader that VwLocalUp hands out, the HostIo
// that VwLocalDown hands back, and both when the heap is exhausted.
#include <gtest/gtest.h>

#include "foundation_support.h"
#include "platform/process_heap_control.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::test {
namespace {

// Checks the pairing of VwLocalUp and VwLocalDown by measuring heap counters around each call and
// comparing the block's routine table with the no-op routines. Each test allocates a block, lets
// VwLocalUp build a reader over an in-memory host object, and frees the block separately, since
// taking the reader down does not release it. The armed heap failure outlives a test body, so
// teardown disarms it even after a failed assertion.
class LocalSetup : public ::testing::Test {
protected:
    void TearDown() override { ProcessHeapFailAt(0); }
    BufferOption option;
};

// True when every entry of the table holds its no-op routine.
bool TableIsReset(const FilterProc* proc)
{
    // Ids start at 1, and ids without an entry are passed over, so a mismatch in an unused slot
    // does not count.
    for (int id = 1; id < kSoTableSlots; ++id) {
        auto routineId = static_cast<SoRoutineId>(id);
        if (SoHasEntry(routineId) && proc->soRoutines[id] != SoNoOpRoutine(routineId)) return false;
    }
    return true;
}

TEST_F(LocalSetup, LocalUpHandsOutAReaderOverTheHostIoAndLocalDownHandsTheIoBack)
{
    BufferOption::Set(16);
    MemoryIo io("abc");
    FilterProc* proc = VwAllocProc();
    // Taken after the block's own allocation, so the differences below cover the reader alone.
    ProcessHeapCounts before = ProcessHeapGetCounts();
    BufStream* stream = nullptr;
    VwLocalUp(io.io(), &stream, proc);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ProcessHeapGetCounts().allocations - before.allocations, 2u); // record and buffer
    // The option value 16 gives 16 * 1024 = 16384 bytes.
    EXPECT_EQ(stream->capacity, 16384u);
    EXPECT_EQ(proc->stream, nullptr); // not bound until VwStreamOpen
    EXPECT_TRUE(TableIsReset(proc));
    EXPECT_EQ(BufGetByte(stream), 'a');

    const int callsBefore = io.TotalCalls();
    HostIo* back = nullptr;
    VwLocalDown(stream, &back);
    EXPECT_EQ(back, io.io());
    EXPECT_EQ(io.TotalCalls(), callsBefore); // nothing asked of it, nor closed
    EXPECT_FALSE(io.closed);
    ProcessHeapCounts after = ProcessHeapGetCounts();
    EXPECT_EQ(after.allocations - before.allocations, after.releases - before.releases);
    VwFreeProc(proc);
}

TEST_F(LocalSetup, ExhaustedHeapStoresNullAndStillResetsTheTable)
{
    struct Case {
        const char* name;
        uint64_t failingAllocation;
    };
    const Case cases[] = {
        {"the record", 1},
        {"the buffer", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryIo io("abc");
        RecordingHost host;
        FilterProc* proc = VwAllocProc();
        ASSERT_NE(proc, nullptr);
        // Installed routines make the table differ from its reset form, so the check after the
        // failure proves that the reset really ran.
        host.Install(proc);
        BufStream* stream = reinterpret_cast<BufStream*>(&io); // anything but null
        ProcessHeapCounts before = ProcessHeapGetCounts();
        // Armed only after the block exists, because the count starts here: 1 hits the record, 2
        // the buffer.
        ProcessHeapFailAt(c.failingAllocation);
        VwLocalUp(io.io(), &stream, proc);
        ProcessHeapFailAt(0);
        ProcessHeapCounts after = ProcessHeapGetCounts();
        EXPECT_EQ(stream, nullptr);
        EXPECT_TRUE(TableIsReset(proc));
        EXPECT_EQ(after.failures - before.failures, 1u);
        // With failure at 2, the record succeeds and is then released, giving 1 allocation and 1
        // release; with failure at 1, both are 0.
        EXPECT_EQ(after.allocations - before.allocations, c.failingAllocation - 1);
        EXPECT_EQ(after.releases - before.releases, c.failingAllocation - 1); // nothing left behind
        EXPECT_EQ(io.TotalCalls(), 0);
        VwFreeProc(proc);
    }
}

TEST_F(LocalSetup, AllocProcGivesNullWhenTheHeapIsExhausted)
{
    ProcessHeapCounts before = ProcessHeapGetCounts();
    ProcessHeapFailAt(1);
    EXPECT_EQ(VwAllocProc(), nullptr);
    ProcessHeapCounts after = ProcessHeapGetCounts();
    // A refused request counts as a failure, not as an allocation.
    EXPECT_EQ(after.allocations, before.allocations);
    EXPECT_EQ(after.failures - before.failures, 1u);
}

TEST_F(LocalSetup, SecondLocalUpResetsTheTableAgainAndGivesAnIndependentReader)
{
    MemoryIo io("0123456789");
    RecordingHost host;
    FilterProc* proc = VwAllocProc();
    BufStream* first = nullptr;
    VwLocalUp(io.io(), &first, proc);
    host.Install(proc);
    // Without this, the reset check after the second call could pass on a table that was never
    // changed.
    ASSERT_FALSE(TableIsReset(proc));
    BufStream* second = nullptr;
    VwLocalUp(io.io(), &second, proc);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(TableIsReset(proc));

    // Each keeps its own position over the shared object.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(BufGetByte(first), '0' + i);
    EXPECT_EQ(BufGetByte(second), '0');
    EXPECT_EQ(BufSeek(second, 7, 0), 0);
    EXPECT_EQ(BufGetByte(second), '7');
    // The first reader has taken '0' to '2', so it continues at '3' and ends at position 4,
    // despite the other's seek to 7.
    EXPECT_EQ(BufGetByte(first), '3');
    EXPECT_EQ(BufTell(first), 4u);

    HostIo* back = nullptr;
    VwLocalDown(first, &back);
    EXPECT_EQ(back, io.io());
    // Cleared so that the second check cannot pass on the pointer left by the first.
    back = nullptr;
    VwLocalDown(second, &back);
    EXPECT_EQ(back, io.io());
    VwFreeProc(proc);
}

} // namespace
} // namespace riffmeta::test
