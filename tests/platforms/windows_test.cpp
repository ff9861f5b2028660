// What only Windows gives the module: the export table of riffmeta.dll as
// the loader sees it, blocks from the system's process heap, and nuvex.dll
// as the one option store of the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entry_point_names.h"
#include "loaded_module.h"
#include <riffmeta/nuvex.h>
#include "riff_builder.h"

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

} // namespace
} // namespace riffmeta::test
