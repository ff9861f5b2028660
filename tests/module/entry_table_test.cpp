// The versioned table of entry points, as a host fills it through the
// loaded module, and the stub entry points.
#include <gtest/gtest.h>

#include <cstring>

#include "loaded_module.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

// The entry point that each written slot holds; null slots have no name.
const char* const kSlotEntry[VW_TABLE_SLOTS] = {
    "VwStreamOpen",  "VwStreamSection", "VwStreamRead", "VwStreamTell",       "VwStreamSeek", "VwGetInfo", "VwGetData",
    "VwSetData",     "VwLocalUp",       "VwLocalDown",  "VwAllocProc",        "VwFreeProc",   "VwSetUser", "VwSetSoRtn",
    "VwStreamClose", nullptr,           nullptr,        "VwStreamReadRecord", "VwDoSpecial",
};

// Per slot: E the slot's entry point, N null, K the host's own contents.
struct VersionCase {
    uint16_t version;
    const char* slots;
};

// One row a version, one column group a slot range.
// clang-format off
//                 0-14             15,16 17  18  19-22   23-33          34,35
const VersionCase kVersions[] = {
    {0,     "KKKKKKKKKKKKKKK" "KK" "K" "K" "KKKK" "KKKKKKKKKKK" "NN"},
    {1,     "EEEEEEEEEEEEEEE" "NN" "E" "K" "KKKK" "KKKKKKKKKKK" "NN"},
    {18,    "EEEEEEEEEEEEEEE" "NN" "E" "K" "KKKK" "KKKKKKKKKKK" "NN"},
    {19,    "EEEEEEEEEEEEEEE" "NN" "E" "E" "KKKK" "KKKKKKKKKKK" "NN"},
    {22,    "EEEEEEEEEEEEEEE" "NN" "E" "E" "KKKK" "KKKKKKKKKKK" "NN"},
    {23,    "EEEEEEEEEEEEEEE" "NN" "E" "E" "NNNN" "KKKKKKKKKKK" "NN"},
    {29,    "EEEEEEEEEEEEEEE" "NN" "E" "E" "NNNN" "KKKKKKKKKKK" "NN"},
    {30,    "EEEEEEEEEEEEEEE" "NN" "E" "E" "NNNN" "NNNNNNNNNNN" "NN"},
    {65535, "EEEEEEEEEEEEEEE" "NN" "E" "E" "NNNN" "NNNNNNNNNNN" "NN"},
};
// clang-format on

void PrintTo(const VersionCase& c, std::ostream* os) { *os << "version " << c.version; }

VwRoutine HostContents(int slot)
{
    return reinterpret_cast<VwRoutine>(static_cast<uintptr_t>(0xC0DE0000u + 16u * static_cast<unsigned>(slot)));
}

class EntryTable : public testing::TestWithParam<VersionCase> {
protected:
    LoadedModule module;
};

TEST_P(EntryTable, WritesExactlyTheSlotsOfTheVersion)
{
    const VersionCase& c = GetParam();
    ASSERT_EQ(std::strlen(c.slots), static_cast<size_t>(VW_TABLE_SLOTS));
    VwRoutine table[VW_TABLE_SLOTS];
    for (int slot = 0; slot < VW_TABLE_SLOTS; ++slot) table[slot] = HostContents(slot);
    module.getRtns()(table, c.version);
    for (int slot = 0; slot < VW_TABLE_SLOTS; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        switch (c.slots[slot]) {
        case 'E': {
            ASSERT_NE(kSlotEntry[slot], nullptr);
            VwRoutine entry = module.Symbol(kSlotEntry[slot]);
            ASSERT_NE(entry, nullptr) << kSlotEntry[slot];
            EXPECT_EQ(table[slot], entry) << kSlotEntry[slot];
            break;
        }
        case 'N': EXPECT_EQ(table[slot], nullptr); break;
        default: EXPECT_EQ(table[slot], HostContents(slot)); break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, EntryTable, testing::ValuesIn(kVersions),
                         [](const testing::TestParamInfo<VersionCase>& info) {
                             return "Version" + std::to_string(info.param.version);
                         });

// The stubs answer 0 and touch neither the buffer they are given nor the
// document's state.
TEST(EntryTable, StubsDoNothing)
{
    LoadedModule module;
    const VwRoutine* table = module.table();
    auto tell = reinterpret_cast<VwStreamTellFn>(table[VwSlotStreamTell]);
    auto seek = reinterpret_cast<VwStreamSeekFn>(table[VwSlotStreamSeek]);
    auto special = reinterpret_cast<VwDoSpecialFn>(table[VwSlotDoSpecial]);
    auto readRecord = reinterpret_cast<VwStreamReadRecordFn>(table[VwSlotStreamReadRecord]);
    auto getSection = reinterpret_cast<VwGetSectionDataFn>(module.Symbol("VwGetSectionData"));
    auto setSection = reinterpret_cast<VwSetSectionDataFn>(module.Symbol("VwSetSectionData"));
    ASSERT_NE(getSection, nullptr);
    ASSERT_NE(setSection, nullptr);

    MemoryIo io(Riff("WAVE", Chunk("fmt ", Fmt(2, 44100))));
    DocumentSession doc(module.entryPoints(), io);
    ASSERT_EQ(doc.Open(), 0);
    const int ioCalls = io.TotalCalls();
    std::vector<uint8_t> buffer(64, 0xAA);
    const std::vector<uint8_t> untouched = buffer;
    for (FilterProc* proc : {doc.proc(), static_cast<FilterProc*>(nullptr)}) {
        EXPECT_EQ(tell(buffer.data(), proc), 0);
        EXPECT_EQ(seek(buffer.data(), proc), 0);
        EXPECT_EQ(special(buffer.data(), proc), 0);
        readRecord(buffer.data(), proc);
        getSection(buffer.data(), proc);
        setSection(buffer.data(), proc);
    }
    EXPECT_EQ(buffer, untouched);
    EXPECT_EQ(doc.State(), StateBytes(1, 0));
    EXPECT_EQ(io.TotalCalls(), ioCalls);
    EXPECT_TRUE(doc.host.calls.empty());
    // The document goes on as if the stubs had not been called.
    doc.Section();
    EXPECT_EQ(doc.TakeProperties(), (std::vector<std::string>{"224 = 2", "225 = 44100"}));
}

} // namespace
} // namespace riffmeta::test
