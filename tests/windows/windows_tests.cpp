// The module's tests as a Windows program: the DLL loaded by name with
// LoadLibrary, reached through GetProcAddress and its versioned table, and
// driven by the recording host of tests/support over documents built in
// memory and over the real corpus. On Windows it also checks what differs
// there: blocks from the system's process heap, option 112 from nuvex.dll.
//
//   riffmeta_windows_tests [--module PATH] --corpus DIR [FILTER]
//   riffmeta_windows_tests [--module PATH] --dump FILE...
// --dump prints every host IO call and SO routine call per file, so that the
// runs of two builds can be compared line for line.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "check.h"
#include "foreign_layouts.h"
#include "memory_io.h"
#include "module_loader.h"
#include <riffmeta/nuvex.h>
#include "riff_builder.h"

namespace riffmeta::wintest {
namespace {

using test::Bytes;
using Lines = std::vector<std::string>;

// Drives the loaded module in one of two modes: main reads the arguments, loads the module once
// into `loaded`, and then either runs the registered tests or dumps the calls made for each file.
// Tests register before main but run only after the load, which is why they may use Loaded(); it
// is valid until main resets `loaded`. The document tests give bytes or a MemoryIo to RunDocument
// and compare its status and property lines with literals. The option store is shared with the
// module, so a test that sets an option has to clear it again.
std::unique_ptr<Module> loaded;
std::string corpusDir;

const Module& Loaded() { return *loaded; }

// Wine maps the Unix root to drive Z:, so a Unix path given to the Windows
// build still names the same file.
std::string NativePath(const std::string& path)
{
#if defined(_WIN32)
    // "/tmp/a.wav" becomes "Z:/tmp/a.wav"; a relative path, a bare name or one with a drive letter
    // stays unchanged.
    if (!path.empty() && path[0] == '/') return "Z:" + path;
#endif
    return path;
}

Bytes ReadFile(const std::string& path)
{
    // Binary mode keeps Windows from translating line ends and from stopping at a 0x1A byte. A
    // file that can't be opened gives the same empty result as an empty one.
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in) return {};
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int16_t FileIdOf(const Bytes& file)
{
    // The form type follows the 4-byte id and the 4-byte size. The length is tested first because
    // compare throws when its start lies past the end. Whatever is not AVI, a short or empty file
    // included, counts as WAVE.
    return file.size() >= 12 && file.compare(8, 4, "AVI ") == 0 ? FileIdAvi : FileIdWave;
}

void SetBufferKb(uint32_t kb)
{
    // 0 passes a null value of size 0 instead of a number that is zero; the read buffer test uses
    // it to get back to the default.
    UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, kb == 0 ? nullptr : &kb, kb == 0 ? 0 : sizeof kb);
}

// ---- The DLL's exports and table --------------------------------------------

const char* const kEntryPoints[] = {
    "VwAllocProc",      "VwDoSpecial",        "VwFreeProc",      "VwGetData",     "VwGetInfo",
    "VwGetRtns",        "VwGetSectionData",   "VwLocalDown",     "VwLocalUp",     "VwSetData",
    "VwSetSectionData", "VwSetSoRtn",         "VwSetUser",       "VwStreamClose", "VwStreamOpen",
    "VwStreamRead",     "VwStreamReadRecord", "VwStreamSection", "VwStreamSeek",  "VwStreamTell",
};

WTEST(EveryEntryPointIsExportedByItsName)
{
    // The comparison with true, rather than a plain WCHECK, lets the report carry the name that is
    // missing.
    for (const char* name : kEntryPoints) WCHECK_EQ(Loaded().Symbol(name) != nullptr, true, name);
    // Decorated or prefixed spellings are not what the host asks for.
    WCHECK(Loaded().Symbol("_VwGetRtns") == nullptr);
    // This is the 32-bit stdcall spelling, where the suffix counts the argument bytes: two
    // arguments of 4 bytes each.
    WCHECK(Loaded().Symbol("VwGetRtns@8") == nullptr);
}

WTEST(TableSlotsHoldTheExportedAddresses)
{
    const struct {
        int slot;
        const char* name;
    } slots[] = {
        {VwSlotStreamOpen, "VwStreamOpen"},   {VwSlotStreamSection, "VwStreamSection"},
        {VwSlotStreamRead, "VwStreamRead"},   {VwSlotStreamTell, "VwStreamTell"},
        {VwSlotStreamSeek, "VwStreamSeek"},   {VwSlotGetInfo, "VwGetInfo"},
        {VwSlotGetData, "VwGetData"},         {VwSlotSetData, "VwSetData"},
        {VwSlotLocalUp, "VwLocalUp"},         {VwSlotLocalDown, "VwLocalDown"},
        {VwSlotAllocProc, "VwAllocProc"},     {VwSlotFreeProc, "VwFreeProc"},
        {VwSlotSetUser, "VwSetUser"},         {VwSlotSetSoRtn, "VwSetSoRtn"},
        {VwSlotStreamClose, "VwStreamClose"}, {VwSlotStreamReadRecord, "VwStreamReadRecord"},
        {VwSlotDoSpecial, "VwDoSpecial"},
    };
    // Addresses are compared here and only the bool is passed on, so the report needs no way to
    // print a routine pointer.
    for (const auto& s : slots) WCHECK_EQ(Loaded().table()[s.slot] == Loaded().Symbol(s.name), true, s.name);
    // Module's table starts out zeroed, so null here does not tell a skipped slot from one written
    // as null. The marker in the next test makes that difference.
    for (int slot : {15, 16}) WCHECK_EQ(Loaded().table()[slot] == nullptr, true, std::to_string(slot));
    for (int slot = 19; slot < VW_TABLE_SLOTS; ++slot)
        WCHECK_EQ(Loaded().table()[slot] == nullptr, true, std::to_string(slot));
}

WTEST(TableVersionsWriteTheirSlotsOnly)
{
    // A slot that the version does not reach keeps the host's value.
    auto marker = reinterpret_cast<VwRoutine>(static_cast<uintptr_t>(0x5A5A));
    // The pairs enclose the thresholds: slot 20 is left alone at version 19 and written at 23,
    // slot 30 is left alone at 23 and written at 30. Version 0 leaves the open slot alone but
    // writes slot 34.
    struct Case {
        uint16_t version;
        int slot;
        bool written;
    } cases[] = {{0, VwSlotStreamOpen, false},
                 {0, 34, true},
                 {1, VwSlotDoSpecial, false},
                 {19, VwSlotDoSpecial, true},
                 {19, 20, false},
                 {23, 20, true},
                 {23, 30, false},
                 {30, 30, true}};
    for (const Case& c : cases) {
        // The table has its full size for every version, since even version 0 writes as far as
        // slot 34.
        VwRoutine table[VW_TABLE_SLOTS];
        for (VwRoutine& slot : table) slot = marker;
        Loaded().getRtns()(table, c.version);
        // A slot counts as written when the marker is gone, even if null took its place.
        WCHECK_EQ(table[c.slot] != marker, c.written,
                  "version " + std::to_string(c.version) + " slot " + std::to_string(c.slot));
    }
}

// ---- Information queries ------------------------------------------------------

WTEST(InformationQueries)
{
    VwGetInfoFn getInfo = Loaded().entryPoints().getInfo;
    const struct {
        uint16_t query;
        std::vector<uint8_t> answer;
    } fixed[] = {
        {1, {8, 0}},
        {2, {24, 0}},
        {3, {24, 0}},
        {4, {0x90, 0x01}},
        {5, {0xB8, 0x01}},
        {6, {2, 0}},
        {7, {0xA4, 0x06, 0xA5, 0x06}},
        {10, {0, 0}},
        {11, {0, 0}},
        {12, {0x31, 0x4D, 0x46, 0x52}},
        {13, {0, 0, 0, 0}},
    };
    for (const auto& f : fixed) {
        // The filler shows how far an answer reaches: query 1 must write 8 and 0 and leave bytes 2
        // to 15 at 0xEE. The expected answer is padded with the same value, so one comparison
        // covers both the content and the length.
        std::vector<uint8_t> buffer(16, 0xEE);
        WCHECK_EQ(getInfo(buffer.data(), f.query), 1, "query " + std::to_string(f.query));
        std::vector<uint8_t> expected = f.answer;
        expected.resize(16, 0xEE);
        // The bytes are widened to int so that a mismatch is printed as numbers instead of
        // characters.
        WCHECK_EQ(std::vector<int>(buffer.begin(), buffer.end()), std::vector<int>(expected.begin(), expected.end()),
                  "query " + std::to_string(f.query));
    }
    // 0 and 14 lie just outside the queries answered, 1 to 13. A refused query returns 0 and must
    // not touch the buffer.
    for (uint16_t query : {0, 14, 0xFFFF}) {
        std::vector<uint8_t> buffer(16, 0xEE);
        WCHECK_EQ(getInfo(buffer.data(), query), 0, "query " + std::to_string(query));
        WCHECK_EQ(buffer, std::vector<uint8_t>(16, 0xEE), "query " + std::to_string(query));
    }
    // Build date "Mmm dd yyyy" and time "hh:mm:ss", with their zero bytes.
    char date[16];
    char time[16];
    // The filler holds no zero byte, so strlen below finds the right length only if the query
    // wrote the terminator itself.
    std::memset(date, 'x', sizeof date);
    std::memset(time, 'x', sizeof time);
    WCHECK_EQ(getInfo(date, 8), 1);
    WCHECK_EQ(getInfo(time, 9), 1);
    WCHECK_EQ(std::strlen(date), 11u);
    WCHECK_EQ(std::strlen(time), 8u);
    // The date's 11 characters end with a zero at index 11, so index 12 is the first byte that
    // must be untouched; for the time's 8 characters it is index 9.
    WCHECK_EQ(date[12], 'x');
    WCHECK_EQ(time[9], 'x');
    WCHECK(std::strstr("JanFebMarAprMayJunJulAugSepOctNovDec", std::string(date, 3).c_str()) != nullptr);
    // A one-digit day is padded with a blank at index 4, so the separators stay at 3 and 6.
    WCHECK(date[3] == ' ' && date[6] == ' ' && time[2] == ':' && time[5] == ':');
}

// ---- Documents ------------------------------------------------------------------

struct DocumentCase {
    const char* name;
    Bytes file;
    // The type that the host claims, independent of what the bytes say.
    int16_t fileId;
    // What the open must return. The property lines are compared even when this is a failure.
    VwStatus status;
    const char* displayName;
    Lines expected;
};

std::vector<DocumentCase> DocumentCases()
{
    using namespace test;
    // Both lengths are explicit because the bytes contain zeros. The first 8 are the character
    // code; the next 6 are the UTF-16 units 'H', 'i' and a zero, low byte first, which end up as
    // "Hi" between two charset changes.
    const Bytes unicodeComment = Bytes("UNICODE\0", 8) + Bytes("H\0i\0\0\0", 6);
    // In AviStreams the frame size is expected twice, once from the main header and once from the
    // video stream's format. NotRiff shows that the open goes by the file type alone: it succeeds
    // with a display name, and the content only leads to an empty property list.
    return {
        {"WaveFormatAndInfo",
         Riff("WAVE", Chunk("fmt ", Fmt(2, 44100)) + Chunk("data", Fill(10)) +
                          List("INFO", Chunk("INAM", Z("Song")) + Chunk("IART", Z("Band")))),
         FileIdWave,
         VW_OK,
         "Windows Sound",
         {"224 = 2", "225 = 44100", R"(187 "Song")", R"(165 "Band")"}},
        // The whole unsigned 32-bit range survives the trip through the record.
        {"LargestSampleRate",
         Riff("WAVE", Chunk("fmt ", Fmt(65535, 0xFFFFFFFFu))),
         FileIdWave,
         VW_OK,
         "Windows Sound",
         {"224 = 65535", "225 = 4294967295"}},
        {"AviStreams",
         Riff("AVI ", List("hdrl", Chunk("avih", Avih(320, 240)) +
                                       List("strl", Chunk("strh", Strh("vids")) + Chunk("strf", StrfVideo(320, 240)) +
                                                        Chunk("strn", Z("Video"))) +
                                       List("strl", Chunk("strh", Strh("auds")) + Chunk("strf", StrfAudio(1, 22050)) +
                                                        Chunk("strn", Z("Audio"))))),
         FileIdAvi,
         VW_OK,
         "Windows Video",
         {"203 = 320", "204 = 240", "203 = 320", "204 = 240", R"(172 "Video")", "224 = 1", "225 = 22050",
          R"(172 "Audio")"}},
        {"ExifUnicodeComment",
         Riff("AVI ", List("exif", Chunk("ecor", Z("Maker")) + Chunk("eucm", unicodeComment))),
         FileIdAvi,
         VW_OK,
         "Windows Video",
         {R"(210 "Maker")", "charset 14B00000", R"(168 "Hi")", "charset 80101"}},
        // Refused at open, with no display name; nothing refuses the section.
        {"UnknownFileType",
         Riff("WAVE", Chunk("fmt ", Fmt(2, 44100))),
         1234,
         VW_UNKNOWN_FILE_TYPE,
         "",
         {"224 = 2", "225 = 44100"}},
        {"NotRiff", Bytes("RIFX") + Fill(40), FileIdWave, VW_OK, "Windows Sound", {}},
    };
}

WTEST(DocumentsThroughTheTable)
{
    for (const DocumentCase& c : DocumentCases()) {
        test::DocumentResult result = test::RunDocument(Loaded().entryPoints(), c.file, c.fileId);
        WCHECK_EQ(result.openStatus, c.status, c.name);
        // Both sides become std::string so that the text is compared and not two addresses.
        WCHECK_EQ(std::string(result.fileInfo.displayName), std::string(c.displayName), c.name);
        WCHECK_EQ(result.fileInfo.kind, VW_FILE_KIND, c.name);
        WCHECK_EQ(result.fileInfo.charSet, CharSetDefault, c.name);
        WCHECK_EQ(result.properties(), c.expected, c.name);
    }
}

// Files of tests/corpus/make_real.sh, with what their commands were given,
// and a layout from another library's crash files.
WTEST(RealFiles)
{
    // In these raw strings \x{C3} is not an escape but the very text by which a result shows a
    // byte outside ASCII, so \x{C3}\x{AB} stands for two bytes of UTF-8.
    const struct {
        const char* file;
        Lines expected;
    } cases[] = {
        {"ffmpeg-named-streams.avi",
         {"203 = 160", "204 = 120", "203 = 160", "204 = 120", R"(172 "Video track")", "224 = 1", "225 = 22050",
          R"(172 "Audio track")", "224 = 2", "225 = 11025",
          R"(172 "Kommentar \x{E2}\x{80}\x{93} \x{C3}\x{9C}bersicht")", R"(165 "Cam")", R"(187 "Clip")"}},
        {"ffmpeg-info-utf8.wav",
         {"224 = 2", "225 = 44100", R"(165 "Zo\x{C3}\x{AB}")", R"(168 "\x{C3}\x{BC}n\x{C3}\x{AF}code comment")",
          R"(170 "CC-BY")", R"(171 "2021")", R"(178 "Ambient")", R"(187 "Caf\x{C3}\x{A9} Tag")",
          R"(198 "riffmeta make_real.sh")"}},
    };
    for (const auto& c : cases) {
        Bytes file = ReadFile(corpusDir + "/" + c.file);
        // A missing corpus file fails the test instead of being skipped; the next line then passes
        // over it so that one cause gives one report.
        WCHECK_EQ(file.empty(), false, c.file);
        if (file.empty()) continue;
        test::DocumentResult result = test::RunDocument(Loaded().entryPoints(), file, FileIdOf(file));
        WCHECK_EQ(result.openStatus, VW_OK, c.file);
        WCHECK_EQ(result.properties(), c.expected, c.file);
    }
    const test::ForeignLayout* layout = test::FindForeignLayout("taglib-duplicate-tags");
    WCHECK_EQ(layout != nullptr, true);
    // The failed check above does not end the test, so this return is what keeps the null pointer
    // from being used.
    if (layout == nullptr) return;
    test::DocumentResult result = test::RunDocument(Loaded().entryPoints(), layout->bytes, layout->fileId);
    WCHECK_EQ(result.openStatus, VW_OK, layout->name);
    WCHECK_EQ(result.properties(), layout->expected, layout->name);
}

WTEST(FailedSeekAtOpenIsReported)
{
    test::MemoryIo io(test::Riff("WAVE", test::Chunk("fmt ", test::Fmt(2, 44100))));
    // Set before the document is run, so it is the first seek, the one made during the open, that
    // fails.
    io.FailNext(test::IoOp::Seek);
    test::DocumentResult result = test::RunDocument(Loaded().entryPoints(), io, FileIdWave);
    WCHECK_EQ(result.openStatus, VW_IO_FAILED);
    // The display name is filled in although the open failed, unlike for an unknown file type,
    // where it stays empty.
    WCHECK_EQ(std::string(result.fileInfo.displayName), std::string("Windows Sound"));
}

WTEST(SavedStateMakesTheSectionWalkAgain)
{
    test::MemoryIo io(test::Riff("WAVE", test::List("INFO", test::Chunk("INAM", test::Z("Again")))));
    test::DocumentSession session(Loaded().entryPoints(), io);
    WCHECK_EQ(session.Open(), VW_OK);
    // Taken after the open but before the first section call, so it describes a document whose
    // walk has not begun.
    std::vector<uint8_t> beforeWalk = session.State();
    session.Section();
    WCHECK_EQ(session.TakeProperties(), Lines{R"(187 "Again")"});
    // The walk has already reached the end, so a second call adds nothing. Once the earlier state
    // is put back, the third call gives the same text again, which shows that the position is part
    // of the saved state.
    session.Section();
    WCHECK_EQ(session.TakeProperties(), Lines{});
    session.SetState(beforeWalk);
    session.Section();
    WCHECK_EQ(session.TakeProperties(), Lines{R"(187 "Again")"});
    session.Close();
}

// ---- What the platform gives ---------------------------------------------------------

// Option 112, set in the option store that this program links, is the one
// the module asks: both go to the same utility library.
WTEST(ReadBufferSizeFromTheHostsOptionStore)
{
    // The INFO list starts at 12 + 8 + 5000 = 5020, past the largest buffer tried here (4096), so
    // in each case the text can't come from the first read.
    const Bytes file = test::Riff("WAVE", test::Chunk("JUNK", test::Fill(5000)) +
                                              test::List("INFO", test::Chunk("INAM", test::Z("Far"))));
    const struct {
        uint32_t kb;
        int64_t readBytes;
    } cases[] = {{1, 1024}, {4, 4096}, {0, 2048}};
    // The 0 case comes last on purpose: after 4 KB was set, the first read must return to 2048
    // bytes.
    for (const auto& c : cases) {
        SetBufferKb(c.kb);
        test::MemoryIo io(file);
        test::DocumentResult result = test::RunDocument(Loaded().entryPoints(), io, FileIdWave);
        std::vector<test::IoCall> reads = io.CallsOf(test::IoOp::Read);
        WCHECK_EQ(reads.empty(), false, std::to_string(c.kb) + " KB");
        if (!reads.empty()) WCHECK_EQ(reads.front().a, c.readBytes, std::to_string(c.kb) + " KB");
        WCHECK_EQ(result.properties(), Lines{R"(187 "Far")"}, std::to_string(c.kb) + " KB");
    }
    // The option outlives this test in the store, so it is cleared for those that run later.
    SetBufferKb(0);
}

#if defined(_WIN32)
// The FilterProc and the reader are blocks of the system's process heap.
WTEST(BlocksComeFromTheProcessHeap)
{
    test::EntryPoints vw = Loaded().entryPoints();
    HANDLE heap = GetProcessHeap();
    FilterProc* proc = vw.allocProc();
    WCHECK(proc != nullptr);
    if (proc == nullptr) return;
    // Given a block, HeapValidate checks that block within this heap, and HeapSize returns -1 when
    // it fails; a block from another allocator would not pass.
    WCHECK(HeapValidate(heap, 0, proc));
    WCHECK(HeapSize(heap, 0, proc) != static_cast<SIZE_T>(-1));
    // Filled with a non-zero value so that the zeros expected below must have been written by
    // getData.
    std::vector<uint8_t> state(VW_STATE_BYTES, 0xEE);
    vw.getData(state.data(), proc);
    WCHECK_EQ(state, std::vector<uint8_t>(VW_STATE_BYTES, 0)); // zero-filled
    test::MemoryIo io(test::Riff("WAVE", ""));
    BufStream* stream = nullptr;
    vw.localUp(io.io(), &stream, proc);
    WCHECK(stream != nullptr);
    if (stream != nullptr) {
        WCHECK(HeapValidate(heap, 0, stream));
        HostIo* back = nullptr;
        vw.localDown(stream, &back);
        // The reader must give back the very HostIo that localUp received, not a copy.
        WCHECK(back == io.io());
    }
    vw.freeProc(proc);
    WCHECK(HeapValidate(heap, 0, nullptr)); // the heap as a whole is intact
}

// The utility library is the host's nuvex.dll, one copy in the process.
WTEST(UtilityLibraryIsNuvexDll)
{
    // GetModuleHandleA only finds a module that is already loaded and adds no reference, so there
    // is nothing to free. The address comparison that follows shows that this program and the
    // DLL's export are the same function; with a second copy, options set here would not reach the
    // module.
    HMODULE nuvex = GetModuleHandleA("nuvex.dll");
    WCHECK(nuvex != nullptr);
    if (nuvex != nullptr)
        WCHECK(reinterpret_cast<void*>(GetProcAddress(nuvex, "UTGetGlobalOption")) ==
               reinterpret_cast<void*>(&UTGetGlobalOption));
}
#endif

// ---- Dump -------------------------------------------------------------------------------

int Dump(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        Bytes file = ReadFile(path);
        // Only the part after the last slash or backslash is printed, so dumps made from different
        // directories can be compared. Without a separator find_last_of gives npos, and npos + 1
        // wraps to 0, which keeps the whole name.
        std::printf("== %s\n", path.substr(path.find_last_of("/\\") + 1).c_str());
        test::MemoryIo io(file);
        test::DocumentResult result = test::RunDocument(Loaded().entryPoints(), io, FileIdOf(file));
        std::printf("open %d \"%s\"\n", result.openStatus, result.fileInfo.displayName);
        // The two logs are printed one after the other: the order within each is kept, but not how
        // IO and SO calls alternated.
        for (const test::IoCall& call : io.log) std::printf("io %s\n", test::FormatIoCall(call).c_str());
        for (const test::SoCall& call : result.calls) std::printf("so %s\n", test::FormatCall(call).c_str());
    }
    // A refused document is not an error here; its status is part of the printed output.
    return 0;
}

} // namespace
} // namespace riffmeta::wintest

int main(int argc, char** argv)
{
    using namespace riffmeta::wintest;
#if defined(_WIN32)
    std::string modulePath = "riffmeta.dll"; // by name, beside this program, as the host loads it
#else
    // There is no default name on other platforms, so a run without --module ends in the usage
    // message.
    std::string modulePath;
#endif
    std::vector<std::string> dumpPaths;
    bool dump = false;
    std::string filter;
    // An option that takes a value counts only if another argument follows it; otherwise it is
    // treated as a plain one. After --dump, plain arguments are files, but --module is still
    // recognised: "--dump a.avi --module m" dumps one file. Without --dump the last plain argument
    // becomes the filter.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--module" && i + 1 < argc) {
            modulePath = argv[++i];
        } else if (arg == "--corpus" && i + 1 < argc) {
            corpusDir = argv[++i];
        } else if (arg == "--dump") {
            dump = true;
        } else if (dump) {
            dumpPaths.push_back(arg);
        } else {
            filter = arg;
        }
    }
    if (modulePath.empty() || (!dump && corpusDir.empty())) {
        std::fprintf(stderr, "usage: %s [--module PATH] --corpus DIR [FILTER] | --dump FILE...\n", argv[0]);
        // The exit status is 2 for wrong usage and 1 for a failed load or failed tests.
        return 2;
    }
    try {
        // The constructor throws when the library can't be loaded or lacks VwGetRtns, so from here
        // on the table has been filled.
        loaded = std::make_unique<Module>(NativePath(modulePath));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    int status = dump ? Dump(dumpPaths) : RunAll(filter);
    // Unloads the module while main is still running, not during the destruction of static
    // objects.
    loaded.reset();
    return status;
}
