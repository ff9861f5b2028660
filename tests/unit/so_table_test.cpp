// The SO routine table: which numbers VwSetSoRtn accepts, the no-op routine
// in place of a null one, the reset by VwLocalUp, and the user values that
// travel with every call.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "foundation_support.h"
#include "riff_builder.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::test {
namespace {

// A WAVE file that makes every emitting routine but SoCharSet's second use
// run: two numbers, one text.
Bytes SampleWave() { return Riff("WAVE", Chunk("fmt ", Fmt(2, 44100)) + List("INFO", Chunk("INAM", Z("Song")))); }

// Drives one document on `proc` with `stream`: open, section, read, close.
void RunOpenedDocument(BufStream* stream, FilterProc* proc, VwStatus* openStatus = nullptr)
{
    FileInfo info = {};
    VwStatus status = VwStreamOpen(stream, VW_FILE_ID_WAVE, nullptr, &info, proc);
    if (openStatus != nullptr) *openStatus = status;
    VwStreamSection(nullptr, proc);
    VwStreamRead(nullptr, proc);
    VwStreamClose(nullptr, proc);
}

class SoTable : public ::testing::Test {
protected:
    BufferOption option;
};

TEST_F(SoTable, NumbersWithoutAnEntryChangeNothing)
{
    const SoRoutineId ids[] = {0, -1, 119, 120, 124, SHRT_MAX, SHRT_MIN};
    PreparedProc proc;
    VwSetUser(reinterpret_cast<void*>(0x1111), reinterpret_cast<void*>(0x2222), proc.get());
    for (SoRoutineId id : ids) {
        SCOPED_TRACE(id);
        FilterProc before;
        std::memcpy(&before, proc.get(), sizeof before);
        VwSetSoRtn(id, RecordingHost::Recorder(SO_ROUTINE_TAG_BEGIN), proc.get());
        EXPECT_EQ(std::memcmp(&before, proc.get(), sizeof before), 0);
    }
}

TEST_F(SoTable, NumbersWithAnEntryChangeOnlyThatEntry)
{
    const SoRoutineId ids[] = {1, 2, 118, 121, 123};
    const SoRoutine routine = RecordingHost::Recorder(SO_ROUTINE_TAG_BEGIN);
    for (SoRoutineId id : ids) {
        SCOPED_TRACE(id);
        PreparedProc proc;
        FilterProc before;
        std::memcpy(&before, proc.get(), sizeof before);
        VwSetSoRtn(id, routine, proc.get());
        EXPECT_EQ(proc->soRoutines[id], routine);
        // Every other byte of the block is as it was.
        before.soRoutines[id] = routine;
        EXPECT_EQ(std::memcmp(&before, proc.get(), sizeof before), 0);
    }
}

TEST_F(SoTable, NullRoutineInstallsTheNoOpRoutine)
{
    PreparedProc proc;
    const SoRoutineId ids[] = {SO_ROUTINE_TEXT_CHAR, SO_ROUTINE_TAG_BEGIN, 3, 123};
    for (SoRoutineId id : ids) {
        SCOPED_TRACE(id);
        VwSetSoRtn(id, RecordingHost::Recorder(SO_ROUTINE_TAG_END), proc.get());
        VwSetSoRtn(id, nullptr, proc.get());
        EXPECT_EQ(proc->soRoutines[id], SoNoOpRoutine(id));
        EXPECT_NE(proc->soRoutines[id], nullptr);
    }
}

TEST_F(SoTable, NullTextCharRoutineSendsTheCharactersNowhere)
{
    RecordingHost host;
    MemoryIo io(SampleWave());
    FilterProc* proc = VwAllocProc();
    BufStream* stream = nullptr;
    VwLocalUp(io.io(), &stream, proc);
    host.Install(proc);
    VwSetSoRtn(SO_ROUTINE_TEXT_CHAR, nullptr, proc);
    RunOpenedDocument(stream, proc);
    EXPECT_EQ(RenderProperties(host.calls), (std::vector<std::string>{"224 = 2", "225 = 44100", "187 \"\"", "break"}));
    HostIo* back = nullptr;
    VwLocalDown(stream, &back);
    VwFreeProc(proc);
}

TEST_F(SoTable, LocalUpReplacesEveryEarlierRoutineWithTheNoOpRoutine)
{
    RecordingHost host;
    MemoryIo io(SampleWave());
    FilterProc* proc = VwAllocProc();
    // Before the first VwLocalUp the entries are null.
    for (SoRoutine entry : proc->soRoutines) EXPECT_EQ(entry, nullptr);
    host.Install(proc);
    VwSetSoRtn(3, RecordingHost::Recorder(SO_ROUTINE_TAG_BEGIN), proc);
    VwSetSoRtn(123, RecordingHost::Recorder(SO_ROUTINE_TAG_BEGIN), proc);
    BufStream* stream = nullptr;
    VwLocalUp(io.io(), &stream, proc);
    ASSERT_NE(stream, nullptr);
    for (int id = 0; id < kSoTableSlots; ++id) {
        auto routineId = static_cast<SoRoutineId>(id);
        if (SoHasEntry(routineId))
            EXPECT_EQ(proc->soRoutines[id], SoNoOpRoutine(routineId)) << id;
        else
            EXPECT_EQ(proc->soRoutines[id], nullptr) << id;
    }
    RunOpenedDocument(stream, proc);
    EXPECT_TRUE(host.calls.empty());

    // Installed after it, a routine stays through whole documents, through
    // saving and restoring the state, until the next VwLocalUp.
    VwSetSoRtn(SO_ROUTINE_TAG_BEGIN, RecordingHost::Recorder(SO_ROUTINE_TAG_BEGIN), proc);
    for (int document = 0; document < 2; ++document) {
        unsigned char state[VW_STATE_BYTES];
        VwGetData(state, proc);
        VwSetData(state, proc);
        RunOpenedDocument(stream, proc);
    }
    EXPECT_EQ(host.calls.size(), 2u * 5u); // two numbers of two tags and one text, twice
    HostIo* back = nullptr;
    VwLocalDown(stream, &back);
    VwLocalUp(io.io(), &stream, proc);
    EXPECT_EQ(proc->soRoutines[SO_ROUTINE_TAG_BEGIN], SoNoOpRoutine(SO_ROUTINE_TAG_BEGIN));
    VwLocalDown(stream, &back);
    VwFreeProc(proc);
}

// Counts SoTagBegin calls in the counter that the first user value points to.
struct TagCounts {
    int first = 0;
    int second = 0;
};
void CountFirst(uint32_t, uint32_t, const void*, void* user1, void*) { ++static_cast<TagCounts*>(user1)->first; }
void CountSecond(uint32_t, uint32_t, const void*, void* user1, void*) { ++static_cast<TagCounts*>(user1)->second; }

TEST_F(SoTable, SecondInstallationOfANumberReceivesEveryCall)
{
    TagCounts counts;
    MemoryIo io(SampleWave());
    FilterProc* proc = VwAllocProc();
    BufStream* stream = nullptr;
    VwLocalUp(io.io(), &stream, proc);
    VwSetUser(&counts, nullptr, proc);
    VwSetSoRtn(SO_ROUTINE_TAG_BEGIN, reinterpret_cast<SoRoutine>(static_cast<SoTagBeginFn>(CountFirst)), proc);
    VwSetSoRtn(SO_ROUTINE_TAG_BEGIN, reinterpret_cast<SoRoutine>(static_cast<SoTagBeginFn>(CountSecond)), proc);
    RunOpenedDocument(stream, proc);
    EXPECT_EQ(counts.first, 0);
    EXPECT_EQ(counts.second, 5); // property and field tag of each number, the text's tag
    HostIo* back = nullptr;
    VwLocalDown(stream, &back);
    VwFreeProc(proc);
}

TEST_F(SoTable, EveryCallCarriesTheUserValues)
{
    int first = 0, second = 0;
    struct Case {
        const char* name;
        bool setUser;
        void* user1;
        void* user2;
    };
    const Case cases[] = {
        {"VwSetUser never called", false, nullptr, nullptr},
        {"VwSetUser", true, &first, &second},
        {"user values that are not addresses", true, reinterpret_cast<void*>(UINTPTR_MAX), reinterpret_cast<void*>(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        MemoryIo io(SampleWave());
        FilterProc* proc = VwAllocProc();
        BufStream* stream = nullptr;
        VwLocalUp(io.io(), &stream, proc);
        host.Install(proc);
        if (c.setUser) VwSetUser(c.user1, c.user2, proc);
        RunOpenedDocument(stream, proc);
        VwStreamSection(nullptr, proc);
        ASSERT_EQ(host.calls.size(), 2u + 38u + 6u + 1u + 2u); // opening calls, numbers, text, break, opening calls
        for (const SoCall& call : host.calls) {
            EXPECT_EQ(call.user1, c.user1) << FormatCall(call);
            EXPECT_EQ(call.user2, c.user2) << FormatCall(call);
        }
        HostIo* back = nullptr;
        VwLocalDown(stream, &back);
        VwFreeProc(proc);
    }
}

TEST_F(SoTable, SectionKindIsCalledOncePerSectionCall)
{
    RecordingHost host;
    MemoryIo io(SampleWave());
    FilterProc* proc = VwAllocProc();
    BufStream* stream = nullptr;
    VwLocalUp(io.io(), &stream, proc);
    VwSetSoRtn(SO_ROUTINE_SECTION_KIND, RecordingHost::Recorder(SO_ROUTINE_SECTION_KIND), proc);
    VwSetUser(reinterpret_cast<void*>(0xA1), reinterpret_cast<void*>(0xA2), proc);
    FileInfo info = {};
    VwStreamOpen(stream, VW_FILE_ID_WAVE, nullptr, &info, proc);
    for (int i = 0; i < 3; ++i) VwStreamSection(nullptr, proc);
    ASSERT_EQ(host.calls.size(), 3u);
    for (const SoCall& call : host.calls) {
        EXPECT_EQ(call.routine, SO_ROUTINE_SECTION_KIND);
        EXPECT_EQ(call.args, (std::vector<uint64_t>{9, 0, 0}));
        EXPECT_EQ(call.user1, reinterpret_cast<void*>(0xA1));
        EXPECT_EQ(call.user2, reinterpret_cast<void*>(0xA2));
    }
    VwStreamClose(nullptr, proc);
    HostIo* back = nullptr;
    VwLocalDown(stream, &back);
    VwFreeProc(proc);
}

TEST_F(SoTable, WithNoRoutineInstalledAWholeDocumentRunsWithoutOutput)
{
    RecordingHost host; // present, but never installed
    MemoryIo io(SampleWave());
    FilterProc* proc = VwAllocProc();
    BufStream* stream = nullptr;
    VwLocalUp(io.io(), &stream, proc);
    FileInfo info = {};
    EXPECT_EQ(VwStreamOpen(stream, VW_FILE_ID_WAVE, nullptr, &info, proc), VW_OK);
    EXPECT_EQ(VwStreamSection(nullptr, proc), VW_OK);
    // The walk ran all the same: two numbers were emitted into the no-op routines.
    EXPECT_EQ(GetState(proc), (SavedState{0, 2}));
    EXPECT_GT(io.Count(IoOp::Read), 0);
    EXPECT_EQ(VwStreamRead(nullptr, proc), VW_OK);
    EXPECT_EQ(VwStreamClose(nullptr, proc), VW_OK);
    EXPECT_TRUE(host.calls.empty());
    HostIo* back = nullptr;
    VwLocalDown(stream, &back);
    EXPECT_EQ(back, io.io());
    VwFreeProc(proc);
}

} // namespace
} // namespace riffmeta::test
