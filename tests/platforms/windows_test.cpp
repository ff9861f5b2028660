// What only Windows gives the module: the export table of riffmeta.dll as
// the loader sees it, blocks from the system's process heap, and nuvex.dll
// as the one option store of the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#if defined(__i386__) || defined(_M_IX86)
#include "callee_pops_host.h"
#endif
#include "entry_point_names.h"
#include "loaded_module.h"
#include "riff_builder.h"
#include <riffmeta/nuvex.h>

namespace riffmeta::test {
namespace {

// The names of the export directory of a loaded image, read from the image
// itself: what GetProcAddress searches.
std::vector<std::string> ExportedNames(HMODULE module)
{
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    if (entry.Size == 0) return names;
    const auto* directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + directory->AddressOfNames);
    for (DWORD i = 0; i < directory->NumberOfNames; ++i)
        names.emplace_back(reinterpret_cast<const char*>(base + nameOffsets[i]));
    return names;
}

// Exactly the entry points, by their undecorated names: no "_VwGetRtns",
// no "VwGetRtns@8", nothing the module uses inside.
TEST(WindowsModule, ExportsExactlyTheEntryPointsByTheirPlainNames)
{
    LoadedModule module;
    std::vector<std::string> exported = ExportedNames(module.handle());
    std::vector<std::string> expected(std::begin(kEntryPointNames), std::end(kEntryPointNames));
    std::sort(exported.begin(), exported.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(exported, expected);
    for (const std::string& name : expected) EXPECT_NE(module.Symbol(name.c_str()), nullptr) << name;
}

// The FilterProc and the reader are blocks of the system's process heap.
TEST(WindowsModule, BlocksComeFromTheProcessHeap)
{
    LoadedModule module;
    EntryPoints vw = module.entryPoints();
    HANDLE heap = GetProcessHeap();
    FilterProc* proc = vw.allocProc();
    ASSERT_NE(proc, nullptr);
    EXPECT_TRUE(HeapValidate(heap, 0, proc));
    EXPECT_NE(HeapSize(heap, 0, proc), static_cast<SIZE_T>(-1));
    std::vector<uint8_t> state(VW_STATE_BYTES, 0xEE);
    vw.getData(state.data(), proc);
    EXPECT_EQ(state, std::vector<uint8_t>(VW_STATE_BYTES, 0)); // zero-filled
    MemoryIo io(Riff("WAVE", ""));
    BufStream* stream = nullptr;
    vw.localUp(io.io(), &stream, proc);
    EXPECT_NE(stream, nullptr);
    if (stream != nullptr) {
        EXPECT_TRUE(HeapValidate(heap, 0, stream));
        HostIo* back = nullptr;
        vw.localDown(stream, &back);
        EXPECT_EQ(back, io.io());
    }
    vw.freeProc(proc);
    EXPECT_TRUE(HeapValidate(heap, 0, nullptr)); // the heap as a whole is intact
}

// The utility library is nuvex.dll, one copy in the process: the one this
// program links is the one the module imports from.
TEST(WindowsModule, UtilityLibraryIsNuvexDll)
{
    LoadedModule module;
    HMODULE nuvex = GetModuleHandleA("nuvex.dll");
    ASSERT_NE(nuvex, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(nuvex, "UTGetGlobalOption")),
              reinterpret_cast<void*>(&UTGetGlobalOption));
}

#if defined(__i386__) || defined(_M_IX86)
// A host whose compiler makes callee-pops (stdcall) its default still calls
// the entry points, and is called back, in the convention the headers give:
// every call balances and the document reads as it should, over 32- and
// 64-bit positioning, through every SO routine the filter calls.
TEST(WindowsModule, HostWithAnotherDefaultConventionReadsADocument)
{
    LoadedModule module;
    const Bytes file = Riff("WAVE", Chunk("fmt ", Fmt(2, 44100)) + List("INFO", Chunk("INAM", Z("Song"))) +
                                        List("exif", Chunk("eucm", Bytes("UNICODE\0", 8) + Bytes("H\0i\0\0\0", 6))));
    for (int use64 : {0, 1}) {
        SCOPED_TRACE(use64 ? "64-bit positions" : "32-bit positions");
        CalleePopsResult result;
        ASSERT_EQ(CalleePopsHostRead(module.table(), reinterpret_cast<const uint8_t*>(file.data()),
                                     static_cast<uint32_t>(file.size()), use64, &result),
                  0);
        EXPECT_EQ(result.openStatus, VW_OK);
        EXPECT_EQ(std::vector<uint32_t>(result.numbers, result.numbers + result.numberCount),
                  (std::vector<uint32_t>{2, 44100}));
        EXPECT_STREQ(result.texts, "224:;225:;187:Song;168:Hi;");
        EXPECT_EQ(result.charSets, 3u); // the section's, the comment's, the default again
        EXPECT_EQ(result.breaks, 1u);
        EXPECT_GT(result.ioCalls, 3u);
    }
}
#endif

} // namespace
} // namespace riffmeta::test
