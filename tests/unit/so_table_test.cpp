// The SO routine table: which numbers VwSetSoRtn accepts, the no-op routine
// in place of a null one, the reset by VwLocalUp, and the user values that
// travel with every call.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "direct_entry_points.h"
#include "foundation_support.h"
#include "riff_builder.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::test {
namespace {

// A WAVE file that makes every emitting routine but SoCharSet's second use
// run: two numbers, one text.
Bytes SampleWave() { return Riff("WAVE", Chunk("fmt ", Fmt(2, 44100)) + List("INFO", Chunk("INAM", Z("Song")))); }

// Drives one document on `proc` with `stream`: open, section, read, close.
void RunOpenedDocument(BufStream* stream, FilterProc* proc)
{
    FileInfo info = {};
    VwStreamOpen(stream, VW_FILE_ID_WAVE, nullptr, &info, proc);
    VwStreamSection(nullptr, proc);
    VwStreamRead(nullptr, proc);
    VwStreamClose(nullptr, proc);
}

// The same on a session.
void RunOpenedDocument(DocumentSession& doc)
{
    doc.Open();
    doc.Section();
    doc.Read();
    doc.Close();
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

// A null routine installs the no-op routine: for each routine the filter
// calls, the document goes through as before without that routine's calls
// (a null entry would be called, and crash).
TEST_F(SoTable, NullRoutineLeavesOnlyThatRoutineSilent)
{
    const SoRoutineId called[] = {SO_ROUTINE_TEXT_CHAR,    SO_ROUTINE_FILL_CHAR,  SO_ROUTINE_BREAK,
                                  SO_ROUTINE_SECTION_KIND, SO_ROUTINE_TAG_BEGIN,  SO_ROUTINE_TAG_END,
                                  SO_ROUTINE_FIELD_LINK,   SO_ROUTINE_FIELD_DATA, SO_ROUTINE_CHAR_SET};
    MemoryIo allIo(SampleWave());
    DocumentSession all(DirectEntryPoints(), allIo);
    RunOpenedDocument(all);
    for (SoRoutineId id : called) {
        SCOPED_TRACE(id);
        MemoryIo io(SampleWave());
        DocumentSession doc(DirectEntryPoints(), io);
        VwSetSoRtn(id, nullptr, doc.proc());
        RunOpenedDocument(doc);
        std::vector<SoCall> expected;
        for (const SoCall& call : all.host.calls)
            if (call.routine != id) expected.push_back(call);
        EXPECT_EQ(FormatCalls(doc.host.calls), FormatCalls(expected));
    }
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
    DocumentSession doc(DirectEntryPoints(), io, DocumentSession::Routines::None);
    VwSetUser(&counts, nullptr, doc.proc());
    VwSetSoRtn(SO_ROUTINE_TAG_BEGIN, reinterpret_cast<SoRoutine>(static_cast<SoTagBeginFn>(CountFirst)), doc.proc());
    VwSetSoRtn(SO_ROUTINE_TAG_BEGIN, reinterpret_cast<SoRoutine>(static_cast<SoTagBeginFn>(CountSecond)), doc.proc());
    RunOpenedDocument(doc);
    EXPECT_EQ(counts.first, 0);
    EXPECT_EQ(counts.second, 5); // property and field tag of each number, the text's tag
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
        MemoryIo io(SampleWave());
        DocumentSession doc(DirectEntryPoints(), io);
        if (c.setUser) VwSetUser(c.user1, c.user2, doc.proc());
        RunOpenedDocument(doc);
        doc.Section();
        ASSERT_EQ(doc.host.calls.size(), 2u + 38u + 6u + 1u + 2u); // opening calls, numbers, text, break, opening calls
        for (const SoCall& call : doc.host.calls) {
            EXPECT_EQ(call.user1, c.user1) << FormatCall(call);
            EXPECT_EQ(call.user2, c.user2) << FormatCall(call);
        }
    }
}

TEST_F(SoTable, SectionKindIsCalledOncePerSectionCall)
{
    MemoryIo io(SampleWave());
    DocumentSession doc(DirectEntryPoints(), io, DocumentSession::Routines::None);
    VwSetSoRtn(SO_ROUTINE_SECTION_KIND, RecordingHost::Recorder(SO_ROUTINE_SECTION_KIND), doc.proc());
    VwSetUser(reinterpret_cast<void*>(0xA1), reinterpret_cast<void*>(0xA2), doc.proc());
    doc.Open();
    for (int i = 0; i < 3; ++i) doc.Section();
    ASSERT_EQ(doc.host.calls.size(), 3u);
    for (const SoCall& call : doc.host.calls) {
        EXPECT_EQ(call.routine, SO_ROUTINE_SECTION_KIND);
        EXPECT_EQ(call.args, (std::vector<uint64_t>{SO_SECTION_KIND, 0, 0}));
        EXPECT_EQ(call.user1, reinterpret_cast<void*>(0xA1));
        EXPECT_EQ(call.user2, reinterpret_cast<void*>(0xA2));
    }
    doc.Close();
}

TEST_F(SoTable, WithNoRoutineInstalledAWholeDocumentRunsWithoutOutput)
{
    MemoryIo io(SampleWave());
    DocumentSession doc(DirectEntryPoints(), io, DocumentSession::Routines::None);
    EXPECT_EQ(doc.Open(), VW_OK);
    EXPECT_EQ(doc.Section(), VW_OK);
    // The walk ran all the same: two numbers were emitted into the no-op routines.
    EXPECT_EQ(GetState(doc.proc()), (SavedState{0, 2}));
    EXPECT_GT(io.Count(IoOp::Read), 0);
    EXPECT_EQ(doc.Read(), VW_OK);
    EXPECT_EQ(doc.Close(), VW_OK);
    EXPECT_TRUE(doc.host.calls.empty());
}

} // namespace
} // namespace riffmeta::test
