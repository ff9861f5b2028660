// Documents driven through the loaded module's table only, as a host drives
// them: open with its statuses and FileInfo, section, read, close, reopen,
// the resumable state, and the hand-back of the HostIo.
#include <gtest/gtest.h>

#include <cstring>

#include "loaded_module.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

using Lines = std::vector<std::string>;

// The INFO list sits behind the data chunk, so the two texts come out only if the walk steps over
// the 64 sound bytes and goes on to the next chunk.
const Bytes kWave = Riff("WAVE", Chunk("fmt ", Fmt(2, 44100)) + Chunk("data", Fill(64)) +
                                     List("INFO", Chunk("INAM", Z("Song")) + Chunk("IART", Z("Me"))));
// Numeric properties show as id = value and texts as id and quoted string, in the order of the
// chunks: fmt gives 224 and 225, then INAM gives 187 and IART 165.
const Lines kWaveLines = {"224 = 2", "225 = 44100", R"(187 "Song")", R"(165 "Me")"};

// Fills the memory the module must leave alone; a byte that still holds it after the call was not
// written, whereas a zero fill would hide a stray zero.
constexpr uint8_t kHostByte = 0xAA;

// The host's FileInfo, with room after it to see that nothing is written
// past the record.
struct HostFileInfo {
    FileInfo info;
    uint8_t after[16];
};

// One open: the file type asked for and the IO fault in force, against the status, the name and
// the properties expected. The case name also becomes the test's name, so it must be unique and
// hold no spaces.
struct OpenCase {
    const char* name;
    int16_t fileId;
    Fault fault;
    VwStatus status;
    const char* displayName; // null: the field is left alone
    Lines properties;        // of the section after the open
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

// Every row opens the same WAVE bytes, so equal properties for the AVI id show that the id picks
// the display name while the walk follows the content. A refused type, -2, still binds the
// document and the section walks it; with the first seek failing too, -2 wins over -1 and the
// unknown length leaves nothing to walk.
const OpenCase kOpenCases[] = {
    {"Wave", VW_FILE_ID_WAVE, {}, 0, "Windows Sound", kWaveLines},
    {"Avi", VW_FILE_ID_AVI, {}, 0, "Windows Video", kWaveLines},
    // The seek to the end or the position asked fails: -1, the name is still
    // written, and the file's length is unknown (0), so nothing is walked.
    {"SeekToTheEndFails", VW_FILE_ID_WAVE, {IoOp::Seek, 1}, -1, "Windows Sound", {}},
    {"TellFails", VW_FILE_ID_AVI, {IoOp::Tell, 1}, -1, "Windows Video", {}},
    // The reader's own seek to the length fails after the length is known:
    // -1, and the walk runs on what the reader delivers.
    {"SeekToTheLengthFails", VW_FILE_ID_WAVE, {IoOp::Seek, 2}, -1, "Windows Sound", kWaveLines},
    {"UnknownTypeZero", 0, {}, -2, nullptr, kWaveLines},
    {"UnknownTypeNextToAvi", 1702, {}, -2, nullptr, kWaveLines},
    {"UnknownTypeNegative", -1700, {}, -2, nullptr, kWaveLines},
    {"UnknownTypeWithFailingIo", 0, {IoOp::Seek, 1}, -2, nullptr, {}},
};

class Open : public testing::TestWithParam<OpenCase> {
protected:
    LoadedModule module;
};

TEST_P(Open, StatusAndFileInfo)
{
    const OpenCase& c = GetParam();
    MemoryIo io(kWave);
    io.fault = c.fault;
    DocumentSession doc(module.entryPoints(), io);
    HostFileInfo host;
    std::memset(&host, kHostByte, sizeof host);
    EXPECT_EQ(doc.Open(c.fileId, &host.info), c.status);
    EXPECT_EQ(host.info.kind, 9u);
    EXPECT_EQ(host.info.charSet, 0x00080101u);
    EXPECT_EQ(host.info.hostField, 0xAAAAAAAAu);
    size_t written = 0;
    if (c.displayName != nullptr) {
        // The terminator counts as written: "Windows Sound" takes 14 bytes, and the bytes from
        // index 14 on must keep the fill. Without a name, written stays 0 and the loop checks the
        // whole field.
        written = std::strlen(c.displayName) + 1;
        EXPECT_EQ(std::memcmp(host.info.displayName, c.displayName, written), 0) << host.info.displayName;
    }
    for (size_t i = written; i < sizeof host.info.displayName; ++i)
        EXPECT_EQ(static_cast<uint8_t>(host.info.displayName[i]), kHostByte) << "name byte " << i;
    for (uint8_t byte : host.after) EXPECT_EQ(byte, kHostByte);
    // Bound whatever the status: the walk is pending with its fields at 0.
    EXPECT_EQ(doc.State(), StateBytes(1, 0));
    EXPECT_TRUE(doc.host.calls.empty());
    EXPECT_EQ(doc.Section(), 0);
    EXPECT_EQ(doc.TakeProperties(), c.properties);
}

INSTANTIATE_TEST_SUITE_P(Cases, Open, testing::ValuesIn(kOpenCases),
                         [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

class DocumentFlow : public testing::Test {
protected:
    LoadedModule module;
    // Declared after module because members are initialised in that order and this one asks the
    // module for its table.
    EntryPoints vw = module.entryPoints();
};

// True when the two calls from index at are the section kind, with the same 9 as in FileInfo,
// followed by the character set, also as in FileInfo. The size test comes first, so a short list
// gives false instead of reading past its end.
bool IsOpeningPair(const std::vector<SoCall>& calls, size_t at)
{
    return calls.size() >= at + 2 && calls[at].routine == SO_ROUTINE_SECTION_KIND &&
           calls[at].args == std::vector<uint64_t>{9, 0, 0} && calls[at + 1].routine == SO_ROUTINE_CHAR_SET &&
           calls[at + 1].args == std::vector<uint64_t>{0x00080101};
}

TEST_F(DocumentFlow, SectionTwiceWalksOnce)
{
    MemoryIo io(kWave);
    DocumentSession doc(vw, io);
    ASSERT_EQ(doc.Open(), 0);
    EXPECT_EQ(doc.Section(), 0);
    EXPECT_TRUE(IsOpeningPair(doc.host.calls, 0));
    EXPECT_EQ(doc.TakeProperties(), kWaveLines);
    const int ioCalls = io.TotalCalls();
    EXPECT_EQ(doc.Section(), 0);
    // TakeProperties emptied the list, so these two calls are the second section's: the opening
    // pair is sent again, but the walk is no longer pending and the reader is not touched.
    EXPECT_EQ(doc.host.calls.size(), 2u);
    EXPECT_TRUE(IsOpeningPair(doc.host.calls, 0));
    EXPECT_EQ(io.TotalCalls(), ioCalls);
}

TEST_F(DocumentFlow, EachReadIsOneBreak)
{
    MemoryIo io(kWave);
    DocumentSession doc(vw, io);
    ASSERT_EQ(doc.Open(), 0);
    EXPECT_EQ(doc.Read(), 0); // before the section as well
    doc.Section();
    doc.host.calls.clear();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(doc.Read(), 0);
    ASSERT_EQ(doc.host.calls.size(), 3u);
    for (const SoCall& call : doc.host.calls) {
        EXPECT_EQ(call.routine, SO_ROUTINE_BREAK);
        EXPECT_EQ(call.args, (std::vector<uint64_t>{2, 0}));
    }
}

TEST_F(DocumentFlow, CloseTwiceThenReopenOnTheSameBlockAndReader)
{
    MemoryIo io(kWave);
    DocumentSession doc(vw, io);
    ASSERT_EQ(doc.Open(), 0);
    doc.Section();
    EXPECT_EQ(doc.TakeProperties(true), (Lines{"224 = 2 #0", "225 = 44100 #1", R"(187 "Song")", R"(165 "Me")"}));
    EXPECT_EQ(doc.Close(), 0);
    EXPECT_EQ(doc.Close(), 0);
    EXPECT_EQ(doc.State(), StateBytes(0, 0));
    // Unbound: only the opening calls.
    doc.Section();
    // Two calls also show that neither close called the host, since the list was last emptied
    // before them.
    EXPECT_EQ(doc.host.calls.size(), 2u);
    doc.host.calls.clear();
    // The routines installed before stay; the fields number from 0 again.
    FileInfo info{};
    ASSERT_EQ(doc.Open(VW_FILE_ID_AVI, &info), 0);
    EXPECT_STREQ(info.displayName, "Windows Video");
    doc.Section();
    EXPECT_EQ(doc.TakeProperties(true), (Lines{"224 = 2 #0", "225 = 44100 #1", R"(187 "Song")", R"(165 "Me")"}));
    doc.Read();
    EXPECT_EQ(doc.TakeProperties(), Lines{"break"});
}

TEST_F(DocumentFlow, CloseBeforeTheSectionUnbinds)
{
    MemoryIo io(kWave);
    DocumentSession doc(vw, io);
    ASSERT_EQ(doc.Open(), 0);
    EXPECT_EQ(doc.Close(), 0);
    EXPECT_EQ(doc.State(), StateBytes(0, 0));
    EXPECT_EQ(doc.Section(), 0);
    EXPECT_EQ(doc.host.calls.size(), 2u);
    EXPECT_TRUE(IsOpeningPair(doc.host.calls, 0));
}

// A new open starts over from its first step, with or without a close.
TEST_F(DocumentFlow, ReopenWithoutCloseStartsOver)
{
    MemoryIo io(kWave);
    DocumentSession doc(vw, io);
    ASSERT_EQ(doc.Open(), 0);
    doc.Section();
    // Plants a state that would spoil the next walk if the open kept it: nothing pending, and
    // numbering from 9.
    doc.SetState(StateBytes(0, 9));
    ASSERT_EQ(doc.Open(), 0);
    EXPECT_EQ(doc.State(), StateBytes(1, 0));
    doc.host.calls.clear();
    doc.Section();
    EXPECT_EQ(doc.TakeProperties(true), (Lines{"224 = 2 #0", "225 = 44100 #1", R"(187 "Song")", R"(165 "Me")"}));
}

TEST_F(DocumentFlow, ReopenAfterTheWalkStoppedAtTheEnd)
{
    // The walk leaves the reader at the end of the file; the next open
    // starts over from the first seek.
    MemoryIo io(Riff("WAVE", Chunk("fmt ", Fmt(1, 8000)) + Chunk("JUNK", Fill(5000))));
    DocumentSession doc(vw, io);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(doc.Open(), 0);
        doc.Section();
        EXPECT_EQ(doc.TakeProperties(true), (Lines{"224 = 1 #0", "225 = 8000 #1"}));
        doc.Close();
    }
}

TEST_F(DocumentFlow, UserValuesTravelWithEveryCall)
{
    for (bool set : {false, true}) {
        MemoryIo io(kWave);
        DocumentSession doc(vw, io);
        int user1 = 0;
        int user2 = 0;
        if (set) vw.setUser(&user1, &user2, doc.proc());
        // Twice, to see that a close keeps them.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(doc.Open(), 0);
            doc.Section();
            doc.Read();
            doc.Close();
        }
        // The list is not emptied between rounds, so it holds both; rendering leaves out the
        // opening pairs, but the loop below checks the user values on those too.
        EXPECT_EQ(RenderProperties(doc.host.calls),
                  (Lines{"224 = 2", "225 = 44100", R"(187 "Song")", R"(165 "Me")", "break", "224 = 2", "225 = 44100",
                         R"(187 "Song")", R"(165 "Me")", "break"}));
        for (const SoCall& call : doc.host.calls) {
            EXPECT_EQ(call.user1, set ? &user1 : nullptr);
            EXPECT_EQ(call.user2, set ? &user2 : nullptr);
        }
    }
}

TEST_F(DocumentFlow, StateSavedAfterOpenReplaysTheWalk)
{
    MemoryIo io(kWave);
    DocumentSession doc(vw, io);
    ASSERT_EQ(doc.Open(), 0);
    const std::vector<uint8_t> afterOpen = doc.State();
    EXPECT_EQ(afterOpen, StateBytes(1, 0));
    doc.Section();
    EXPECT_EQ(doc.TakeProperties(true), (Lines{"224 = 2 #0", "225 = 44100 #1", R"(187 "Song")", R"(165 "Me")"}));
    const std::vector<uint8_t> afterWalk = doc.State();
    // The pair reads as pending walk, then next field number: the two numbers took 0 and 1, and
    // texts take none, which leaves 2.
    EXPECT_EQ(afterWalk, StateBytes(0, 2));

    // Putting the saved state back makes the walk pending again without a new open, and it runs
    // from the start of the file.
    doc.SetState(afterOpen);
    doc.Section();
    EXPECT_EQ(doc.TakeProperties(true), (Lines{"224 = 2 #0", "225 = 44100 #1", R"(187 "Song")", R"(165 "Me")"}));

    doc.SetState(afterWalk);
    doc.Section();
    EXPECT_EQ(doc.host.calls.size(), 2u);
    doc.host.calls.clear();

    // Numbering goes on from the restored value: 5 and 6 are used, so 7 is left.
    doc.SetState(StateBytes(1, 5));
    doc.Section();
    EXPECT_EQ(doc.TakeProperties(true), (Lines{"224 = 2 #5", "225 = 44100 #6", R"(187 "Song")", R"(165 "Me")"}));
    EXPECT_EQ(doc.State(), StateBytes(0, 7));
}

TEST_F(DocumentFlow, RestoredStateWithNothingPendingWalksNothing)
{
    MemoryIo io(kWave);
    DocumentSession doc(vw, io);
    ASSERT_EQ(doc.Open(), 0);
    doc.SetState(StateBytes(0, 0));
    // Counted after the open, which does its own IO, so the comparison covers the section alone.
    const int ioCalls = io.TotalCalls();
    EXPECT_EQ(doc.Section(), 0);
    EXPECT_EQ(doc.host.calls.size(), 2u);
    EXPECT_TRUE(IsOpeningPair(doc.host.calls, 0));
    EXPECT_EQ(io.TotalCalls(), ioCalls);
}

TEST_F(DocumentFlow, LocalDownHandsBackTheSameIoWithoutCallingIt)
{
    MemoryIo io(kWave);
    RecordingHost host;
    // Calls the entry points directly, because the stream must be in hand to be given back. The
    // order matters: the proc exists before localUp, the routines are installed before the section
    // reports to them, and the proc is freed last.
    FilterProc* proc = vw.allocProc();
    ASSERT_NE(proc, nullptr);
    BufStream* stream = nullptr;
    vw.localUp(io.io(), &stream, proc);
    ASSERT_NE(stream, nullptr);
    host.Install(proc, vw.setSoRtn);
    FileInfo info{};
    ASSERT_EQ(vw.streamOpen(stream, VW_FILE_ID_WAVE, nullptr, &info, proc), 0);
    vw.streamSection(nullptr, proc);
    vw.streamClose(nullptr, proc);
    EXPECT_EQ(RenderProperties(host.calls), kWaveLines);
    const size_t logged = io.log.size();
    const int ioCalls = io.TotalCalls();
    HostIo* back = nullptr;
    vw.localDown(stream, &back);
    EXPECT_EQ(back, io.io());
    EXPECT_EQ(io.TotalCalls(), ioCalls);
    EXPECT_EQ(io.log.size(), logged);
    EXPECT_FALSE(io.closed);
    vw.freeProc(proc);
}

} // namespace
} // namespace riffmeta::test
