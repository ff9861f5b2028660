// The per-document block: allocation and release, the 8-byte resumable
// state, and the states a block goes through from allocation to release
// (the user values travel with every call: so_table_test).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "direct_entry_points.h"
#include "foundation_support.h"
#include "platform/process_heap.h"
#include "platform/process_heap_control.h"
#include "riff_builder.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::test {
namespace {

// A WAVE file whose walk emits two numbers and one text.
Bytes SampleWave() { return Riff("WAVE", Chunk("fmt ", Fmt(2, 44100)) + List("INFO", Chunk("INAM", Z("Song")))); }

const std::vector<std::string> kSampleProperties = {"224 = 2 #0", "225 = 44100 #1", "187 \"Song\""};

class Block : public ::testing::Test {
protected:
    BufferOption option;
};

TEST_F(Block, AllocProcGivesAZeroFilledBlockThatKnowsItsAddress)
{
    // Leave a dirty block of the same size behind, which the heap may hand out again.
    void* dirty = HeapAlloc(GetProcessHeap(), 0, sizeof(FilterProc));
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xA5, sizeof(FilterProc));
    HeapFree(GetProcessHeap(), 0, dirty);

    ProcessHeapCounts before = ProcessHeapGetCounts();
    FilterProc* proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(ProcessHeapGetCounts().allocations - before.allocations, 1u);
    EXPECT_EQ(proc->self, proc);
    const auto* bytes = reinterpret_cast<const unsigned char*>(proc);
    for (size_t i = 0; i < sizeof(FilterProc); ++i) {
        if (i >= offsetof(FilterProc, self) && i < offsetof(FilterProc, self) + sizeof(FilterProc*)) continue;
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }
    VwFreeProc(proc);
}

TEST_F(Block, FreeProcReleasesTheBlockThatSelfNames)
{
    FilterProc* proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    // A copy of the block: the release goes through `self`, not the argument.
    FilterProc copy;
    std::memcpy(&copy, proc, sizeof copy);
    ProcessHeapCounts before = ProcessHeapGetCounts();
    VwFreeProc(&copy);
    EXPECT_EQ(ProcessHeapGetCounts().releases - before.releases, 1u);
}

TEST_F(Block, FreeProcOfABlockWithoutSelfDoesNothing)
{
    FilterProc block;
    std::memset(&block, 0, sizeof block);
    ProcessHeapCounts before = ProcessHeapGetCounts();
    VwFreeProc(&block);
    EXPECT_EQ(ProcessHeapGetCounts().releases, before.releases);
}

TEST_F(Block, FreeProcLeavesTheReaderAndTheHostIoAlone)
{
    MemoryIo io(SampleWave());
    FilterProc* proc = VwAllocProc();
    BufStream* stream = nullptr;
    VwLocalUp(io.io(), &stream, proc);
    FileInfo info = {};
    VwStreamOpen(stream, VW_FILE_ID_WAVE, nullptr, &info, proc);
    VwStreamSection(nullptr, proc);
    const uint32_t position = BufTell(stream);
    const size_t logged = io.log.size();
    ProcessHeapCounts before = ProcessHeapGetCounts();

    VwFreeProc(proc);
    EXPECT_EQ(ProcessHeapGetCounts().releases - before.releases, 1u);
    EXPECT_EQ(io.log.size(), logged);
    EXPECT_FALSE(io.closed);
    // The reader still works and is released by its own entry point.
    EXPECT_EQ(BufTell(stream), position);
    EXPECT_EQ(BufSeek(stream, 0, 0), 0);
    EXPECT_EQ(BufGetByte(stream), 'R');
    HostIo* back = nullptr;
    VwLocalDown(stream, &back);
    EXPECT_EQ(back, io.io());
}

TEST_F(Block, StateIsSectionPendingThenFieldCounterInMachineOrder)
{
    PreparedProc proc;
    proc->sectionPending = 0x11223344;
    proc->fieldCounter = 0xA1B2C3D4;
    unsigned char data[16];
    std::memset(data, 0xCC, sizeof data);
    VwGetData(data, proc.get());
    unsigned char expected[16];
    std::memset(expected, 0xCC, sizeof expected);
    const uint32_t words[2] = {0x11223344, 0xA1B2C3D4};
    std::memcpy(expected, words, sizeof words);
    EXPECT_EQ(std::memcmp(data, expected, sizeof data), 0); // 8 bytes written, no more

    // Any 8 bytes go back, and nothing else in the block changes.
    FilterProc before;
    std::memcpy(&before, proc.get(), sizeof before);
    const unsigned char restored[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x00, 0x80};
    VwSetData(restored, proc.get());
    std::memcpy(&before.sectionPending, restored, 4);
    std::memcpy(&before.fieldCounter, restored + 4, 4);
    EXPECT_EQ(std::memcmp(&before, proc.get(), sizeof before), 0);
    EXPECT_EQ(proc->sectionPending, 0xFFFFFFFFu);
    uint32_t counter;
    std::memcpy(&counter, restored + 4, 4);
    EXPECT_EQ(proc->fieldCounter, counter);
}

// One document on one block, with the host's recorders installed.
class Document {
public:
    explicit Document(Bytes file) : io_(std::move(file)), session_(DirectEntryPoints(), io_) {}

    VwStatus Open(int16_t fileId = VW_FILE_ID_WAVE) { return session_.Open(fileId); }
    // The properties of one section call, with their field numbers.
    std::vector<std::string> Section()
    {
        session_.host.calls.clear();
        session_.Section();
        return RenderProperties(session_.host.calls, true);
    }
    size_t SectionCalls()
    {
        session_.host.calls.clear();
        session_.Section();
        return session_.host.calls.size();
    }

    MemoryIo& io() { return io_; }
    FilterProc* proc() { return session_.proc(); }
    BufStream* stream() { return session_.stream(); }
    RecordingHost& host() { return session_.host; }

private:
    MemoryIo io_;
    DocumentSession session_;
};

TEST_F(Block, StatesFromAllocationToClose)
{
    Document doc(SampleWave());
    FilterProc* proc = doc.proc();
    // Prepared: no file bound.
    EXPECT_EQ(proc->stream, nullptr);
    VwSetUser(reinterpret_cast<void*>(7), reinterpret_cast<void*>(8), proc);

    // Open, whatever the status.
    struct OpenCase {
        const char* name;
        int16_t fileId;
        bool seekFails;
        VwStatus status;
    };
    const OpenCase opens[] = {
        {"WAVE", VW_FILE_ID_WAVE, false, VW_OK},
        {"AVI", VW_FILE_ID_AVI, false, VW_OK},
        {"unknown type", 1234, false, VW_UNKNOWN_FILE_TYPE},
        {"length not found", VW_FILE_ID_WAVE, true, VW_IO_FAILED},
    };
    for (const OpenCase& c : opens) {
        SCOPED_TRACE(c.name);
        if (c.seekFails) doc.io().FailNext(IoOp::Seek);
        EXPECT_EQ(doc.Open(c.fileId), c.status);
        EXPECT_EQ(proc->stream, doc.stream());
        EXPECT_EQ(proc->fileId, c.fileId);
        EXPECT_EQ(GetState(proc), (SavedState{1, 0}));
        doc.io().fault = Fault{};
        VwStreamClose(nullptr, proc);
    }
    EXPECT_EQ(doc.Open(), VW_OK);
    EXPECT_EQ(proc->fileSize, doc.io().Size());

    // Walked.
    EXPECT_EQ(doc.Section(), kSampleProperties);
    EXPECT_EQ(GetState(proc), (SavedState{0, 2}));
    EXPECT_EQ(doc.Section(), std::vector<std::string>{}); // no second walk
    EXPECT_EQ(GetState(proc), (SavedState{0, 2}));

    // Closed: the binding and the state are cleared, routines and user values stay.
    EXPECT_EQ(VwStreamClose(nullptr, proc), VW_OK);
    EXPECT_EQ(proc->stream, nullptr);
    EXPECT_EQ(proc->fileId, 0);
    EXPECT_EQ(proc->fileSize, 0u);
    EXPECT_EQ(GetState(proc), (SavedState{0, 0}));
    EXPECT_EQ(proc->userData1, reinterpret_cast<void*>(7));

    // Prepared again: the next file is read with the same routines, and its
    // fields are numbered from 0 again.
    EXPECT_EQ(doc.Open(), VW_OK);
    std::vector<SoCall> calls;
    doc.host().calls.clear();
    VwStreamSection(nullptr, proc);
    VwStreamRead(nullptr, proc);
    calls = doc.host().calls;
    EXPECT_EQ(RenderProperties(calls, true),
              (std::vector<std::string>{"224 = 2 #0", "225 = 44100 #1", "187 \"Song\"", "break"}));
    for (const SoCall& call : calls) {
        EXPECT_EQ(call.user1, reinterpret_cast<void*>(7));
        EXPECT_EQ(call.user2, reinterpret_cast<void*>(8));
    }
    VwStreamClose(nullptr, proc);
}

TEST_F(Block, RestoringAStateSavedBeforeTheWalkWalksAgainFromItsCounter)
{
    Document doc(SampleWave());
    ASSERT_EQ(doc.Open(), VW_OK);
    const SavedState afterOpen = GetState(doc.proc());
    EXPECT_EQ(afterOpen, (SavedState{1, 0}));
    EXPECT_EQ(doc.Section(), kSampleProperties);
    const SavedState afterWalk = GetState(doc.proc());
    EXPECT_EQ(afterWalk, (SavedState{0, 2}));

    SetState(doc.proc(), afterOpen);
    EXPECT_EQ(doc.Section(), kSampleProperties);
    EXPECT_EQ(GetState(doc.proc()), afterWalk);

    // A restored counter numbers the fields of the next walk, and wraps.
    struct Case {
        uint32_t counter;
        std::vector<std::string> properties;
        uint32_t counterAfter;
    };
    const Case cases[] = {
        {5, {"224 = 2 #5", "225 = 44100 #6", "187 \"Song\""}, 7},
        {0xFFFFFFFF, {"224 = 2 #4294967295", "225 = 44100 #0", "187 \"Song\""}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        SetState(doc.proc(), SavedState{1, c.counter});
        EXPECT_EQ(doc.Section(), c.properties);
        EXPECT_EQ(GetState(doc.proc()), (SavedState{0, c.counterAfter}));
    }

    // Restoring a state saved after the walk: further sections emit nothing.
    SetState(doc.proc(), afterWalk);
    EXPECT_EQ(doc.SectionCalls(), 2u);
}

TEST_F(Block, RestoringAWalkedStateOnAFreshOpenSkipsTheWalk)
{
    Document doc(SampleWave());
    ASSERT_EQ(doc.Open(), VW_OK);
    SetState(doc.proc(), SavedState{0, 9});
    doc.host().calls.clear();
    VwStreamSection(nullptr, doc.proc());
    EXPECT_EQ(FormatCalls(doc.host().calls), (std::vector<std::string>{"SectionKind(9, 0, 0)", "CharSet(80101)"}));
    EXPECT_EQ(GetState(doc.proc()), (SavedState{0, 9}));
}

} // namespace
} // namespace riffmeta::test
