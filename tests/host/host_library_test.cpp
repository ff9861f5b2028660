// The host library against the built module: loading and its failures,
// identification, the fd HostIo (a sparse file above 4 GiB included), text
// decoding, the properties of the real corpus and of builder fixtures, reader
// reuse, the read-buffer option and the worker pool's ordering.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "file_io.h"
#include "host_test_util.h"
#include "identify.h"
#include "module.h"
#include "output.h"
#include "pool.h"
#include "properties.h"
#include "reader.h"
#include "riff_builder.h"

namespace riffmeta::host::test {
namespace {

using namespace riffmeta::test; // the RIFF builder
using Lines = std::vector<std::string>;

// Loads the module on first use and shares it among the tests. If loading throws, the static stays
// uninitialised, so the next caller tries again and reports the same reason instead of using a
// null pointer.
const Module& TheModule()
{
    static std::unique_ptr<Module> module = [] {
        Result<std::unique_ptr<Module>> loaded = Module::Load(kModulePath);
        if (!loaded) throw std::runtime_error(loaded.reason());
        return std::move(loaded).value();
    }();
    return *module;
}

// Each code unit becomes two bytes, low byte first. A character outside the basic plane is two
// units: U+1F3B5 is D83C DFB5 and gives the bytes 3C D8 B5 DF.
std::string Utf16(std::u16string_view text)
{
    std::string bytes;
    for (char16_t unit : text) bytes += Le16(static_cast<uint16_t>(unit));
    return bytes;
}

// ---- Loading ---------------------------------------------------------------

TEST(ModuleLoad, TheBuiltModulePassesEveryCheck)
{
    const ModuleInfo& info = TheModule().info();
    EXPECT_EQ(info.marker, VW_INTERFACE_MARKER);
    // The vectors are compared in order, so WAVE has to come before AVI.
    EXPECT_EQ(info.fileTypes, (std::vector<int16_t>{FileIdWave, FileIdAvi}));
    // The day may start with a space, because the compiler's __DATE__ pads a one-digit day that
    // way.
    EXPECT_TRUE(testing::internal::RE::FullMatch(info.buildDate, "[A-Z][a-z][a-z] [ 0-9][0-9] [0-9]{4}"))
        << info.buildDate;
    EXPECT_TRUE(testing::internal::RE::FullMatch(info.buildTime, "[0-9]{2}:[0-9]{2}:[0-9]{2}")) << info.buildTime;
}

TEST(ModuleLoad, EachBrokenModuleGivesItsOwnReason)
{
    ScratchDir dir;
    std::string notElf = dir.Write("libnot.so", "this is text, not a library\n");
    struct Case {
        std::string path;
        std::string reasonPart;
    } cases[] = {
        {dir.path() + "/missing.so", "cannot load module"},
        {notElf, "cannot load module"},
        {RIFFMETA_NOT_A_FILTER_PATH, "is not a filter: it has no VwGetRtns"},
        {RIFFMETA_FAKE_MARKER_PATH, "has interface marker 0x12345678, not 0x52464D31"},
        {RIFFMETA_FAKE_TYPES_PATH, "does not read file type 1701"},
    };
    for (const Case& c : cases) {
        Result<std::unique_ptr<Module>> loaded = Module::Load(c.path);
        ASSERT_FALSE(loaded) << c.path;
        // A reason has to name both the fault and the path, on one line.
        EXPECT_NE(loaded.reason().find(c.reasonPart), std::string::npos) << loaded.reason();
        EXPECT_NE(loaded.reason().find(c.path), std::string::npos) << loaded.reason();
        EXPECT_EQ(loaded.reason().find('\n'), std::string::npos);
    }
}

// ---- Identification ----------------------------------------------------------

TEST(Identify, FormsAndSizesFromTheFirstTwelveBytes)
{
    struct Case {
        std::string head;
        // Handed to Identify apart from the head, so sizes of any kind can be tried without such a
        // file. A form size of 100 declares 108 bytes: 108 and 200 are whole, 107 is truncated.
        uint64_t fileSize;
        int16_t fileType; // 0: refused
        bool truncated;
    } cases[] = {
        {"RIFF" + Le32(4) + "WAVE", 12, FileIdWave, false},
        {"RIFF" + Le32(100) + "AVI ", 108, FileIdAvi, false},
        {"RIFF" + Le32(100) + "AVI ", 200, FileIdAvi, false},         // data after the form
        {"RIFF" + Le32(100) + "WAVE", 107, FileIdWave, true},         // one byte short
        {"RIFF" + Le32(0xFFFFFFFF) + "WAVE", 3000, FileIdWave, true}, // written as a stream
        {"RF64" + Le32(0xFFFFFFFF) + "WAVE", 3000, 0, false},
        {"RIFX" + std::string("\0\0\0\x04", 4) + "WAVE", 12, 0, false},
        {"RIFF" + Le32(4) + "AVIX", 12, 0, false},
        {"RIFF" + Le32(4) + "wave", 12, 0, false},
        {"RIFF" + Le32(4) + "WAV", 11, 0, false},
        {"", 0, 0, false},
    };
    for (const Case& c : cases) {
        auto bytes = reinterpret_cast<const uint8_t*>(c.head.data());
        Result<Identification> id = Identify({bytes, c.head.size()}, c.fileSize);
        // Every refusal gives the same reason, whether the tag, the form type, its letter case or
        // the length of the head is wrong.
        if (c.fileType == 0) {
            ASSERT_FALSE(id) << c.head;
            EXPECT_EQ(id.reason(), kNotRiffReason);
            continue;
        }
        ASSERT_TRUE(id) << c.head;
        EXPECT_EQ(id.value().fileType, c.fileType) << c.head;
        EXPECT_EQ(id.value().truncated, c.truncated) << c.head;
        // The sum needs 64 bits: a form size of 0xFFFFFFFF declares 0x100000007 bytes, where
        // 32-bit arithmetic would wrap to 7 and the file would no longer count as truncated.
        EXPECT_EQ(id.value().declaredSize, 8 + uint64_t{id.value().formSize});
    }
}

// ---- The fd HostIo -------------------------------------------------------------

TEST(FileHostIo, PositionsInUserSpaceAndTheSaturated32BitTell)
{
    ScratchDir dir;
    std::string path = dir.Write("ten", "0123456789");
    UniqueFd fd(::open(path.c_str(), O_RDONLY));
    ASSERT_TRUE(fd.valid());
    FileHostIo file(fd.get());
    HostIo* io = file.io();

    EXPECT_EQ(io->GetInfo(io, HOST_IO_QUERY_64BIT, nullptr), 0);
    // The 64-bit query is the one answered with success; another number must be refused.
    EXPECT_NE(io->GetInfo(io, 1, nullptr), 0);
    uint8_t buffer[8] = {};
    uint32_t got = 0;
    // Seek only sets the position, and Read advances it by what it delivered: 3 plus 4 bytes gives
    // the 7 that Tell reports.
    ASSERT_EQ(io->Seek(io, HOST_IO_SEEK_SET, 3), 0);
    ASSERT_EQ(io->Read(io, buffer, 4, &got), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "3456");
    uint32_t position = 0;
    io->Tell(io, &position);
    EXPECT_EQ(position, 7u);
    ASSERT_EQ(io->Seek(io, HOST_IO_SEEK_END, 0), 0); // the module's way to the length
    io->Tell(io, &position);
    EXPECT_EQ(position, 10u);
    ASSERT_EQ(io->Read(io, buffer, 4, &got), 0);
    EXPECT_EQ(got, 0u);                                                       // end of file
    // Relative offsets travel in an unsigned parameter but are taken as signed. From 10, -11 would
    // be -1 and is refused; the position stays at 10, since the -2 that follows lands on 8.
    EXPECT_NE(io->Seek(io, HOST_IO_SEEK_CUR, static_cast<uint32_t>(-11)), 0); // before the start
    EXPECT_EQ(io->Seek(io, HOST_IO_SEEK_CUR, static_cast<uint32_t>(-2)), 0);
    io->Tell(io, &position);
    EXPECT_EQ(position, 8u);

    // Seeking past the end of the ten-byte file is allowed, which lets positions above 4 GiB be
    // tested without a large file. Tell64 gives the position exactly, Tell the saturated value.
    ASSERT_EQ(io->Seek64(io, HOST_IO_SEEK_SET, int64_t{5} << 30), 0);
    int64_t position64 = 0;
    io->Tell64(io, &position64);
    EXPECT_EQ(position64, int64_t{5} << 30);
    io->Tell(io, &position);
    EXPECT_EQ(position, kTellSaturated);
    // The largest position that fits in 32 bits must still be reported as itself.
    ASSERT_EQ(io->Seek64(io, HOST_IO_SEEK_SET, 0xFFFFFFFFll), 0);
    io->Tell(io, &position);
    EXPECT_EQ(position, 0xFFFFFFFFu);
    // Unlike a relative offset, a position from the start is unsigned: 0xFFFFFFF0 means
    // 4294967280, not -16.
    ASSERT_EQ(io->Seek(io, HOST_IO_SEEK_SET, 0xFFFFFFF0u), 0); // an unsigned 32-bit position
    io->Tell64(io, &position64);
    EXPECT_EQ(position64, 0xFFFFFFF0ll);

    // Starts out non-null, so the check after the refused Open proves that the handle was cleared
    // and not merely left alone.
    HostIo* opened = io;
    EXPECT_NE(io->Open(&opened, HOST_IO_OPEN_PATH, "/etc/passwd", HOST_IO_OPEN_FLAGS), 0);
    EXPECT_EQ(opened, nullptr);
    EXPECT_NE(io->Write(io, buffer, 1, &got), 0);
}

// The head block serves the Reads inside it without a pread; a Read that
// runs past its end is short, and the next one preads from where it stopped.
TEST(FileHostIo, TheHeadBlockServesReadsInsideIt)
{
    Bytes content;
    // As 7 and 251 share no factor, any 251 neighbouring bytes all differ, so data taken from a
    // slightly wrong offset cannot pass as the right data.
    for (int i = 0; i < 10000; ++i) content += static_cast<char>((i * 7) % 251);
    ScratchDir dir;
    std::string path = dir.Write("pattern", content);
    UniqueFd fd(::open(path.c_str(), O_RDONLY));
    ASSERT_TRUE(fd.valid());
    auto bytes = reinterpret_cast<const uint8_t*>(content.data());
    // A length unlike the file's: a Seek from the end answers with it, not fstat.
    FileHostIo file(fd.get(), 12345, {bytes, kHeadBlockBytes}, false);
    HostIo* io = file.io();
    std::vector<uint8_t> buffer(4096);
    uint32_t got = 0;
    // Captures `io` by reference, so the same helper reads through `small` once `io` is
    // reassigned. The buffer holds 4096 bytes, more than any step asks for.
    auto read = [&](uint32_t count) {
        EXPECT_EQ(io->Read(io, buffer.data(), count, &got), 0);
        return std::string(reinterpret_cast<char*>(buffer.data()), got);
    };
    struct Step {
        // The block ends at 4096. A Read of 2048 at 3000 therefore gets 4096 - 3000 = 1096 bytes
        // with no pread, and the next step starts exactly at 4096, where the first pread is due.
        uint32_t position, count;
        uint32_t expectedBytes;
        // A running total over the steps, not a count for this step, so the order of the rows
        // matters.
        uint64_t preadsAfter;
    } steps[] = {
        {4, 2048, 2048, 0},    // the module's first Read: inside the block
        {3000, 2048, 1096, 0}, // runs past the end: only the block's part
        {4096, 2048, 2048, 1}, // where it stopped: a pread
        {4000, 96, 96, 1},     // ends exactly at the block's end
        {9000, 2048, 1000, 2}, // beyond the block: a pread up to the file's end
        {10000, 16, 0, 3},     // at the end: a pread finds nothing
    };
    for (const Step& step : steps) {
        ASSERT_EQ(io->Seek(io, HOST_IO_SEEK_SET, step.position), 0);
        std::string data = read(step.count);
        // At position 10000 the substring starts exactly at the content's end, which is allowed
        // and yields an empty string.
        EXPECT_EQ(data, content.substr(step.position, step.expectedBytes)) << step.position;
        EXPECT_EQ(file.preadCalls, step.preadsAfter) << step.position;
        uint32_t position = 0;
        io->Tell(io, &position);
        // The position moves by the bytes delivered, not by the bytes asked for. If a short Read
        // moved it by the full count, the caller's next Read would skip the part after the block.
        EXPECT_EQ(position, step.position + step.expectedBytes);
    }
    // Every Read counts here, including those the block served; preadCalls counts the ones that
    // went to the file.
    EXPECT_EQ(file.readCalls, std::size(steps));
    ASSERT_EQ(io->Seek(io, HOST_IO_SEEK_END, 0), 0);
    int64_t end = 0;
    io->Tell64(io, &end);
    EXPECT_EQ(end, 12345);

    // A file shorter than the block is all in it: no Read needs a pread.
    FileHostIo small(fd.get(), 100, {bytes, 100}, true);
    io = small.io();
    ASSERT_EQ(io->Seek(io, HOST_IO_SEEK_SET, 50), 0);
    EXPECT_EQ(read(2048), content.substr(50, 50));
    EXPECT_EQ(read(2048), "");
    // The descriptor's file has 10000 bytes, so a pread at 5000 would return data. The empty
    // answer shows that a block marked as the whole file is the sole source.
    ASSERT_EQ(io->Seek64(io, HOST_IO_SEEK_SET, 5000), 0);
    EXPECT_EQ(read(2048), "");
    EXPECT_EQ(small.preadCalls, 0u);
    EXPECT_EQ(small.readCalls, 3u);
}

// A camcorder-style AVI over 4 GiB: the first form holds the header list,
// 3.25 GiB of movie data and an INFO list after it; the rest of the file is
// a further form the module does not reach. The title comes from beyond
// 3 GiB, which the walk reaches only because Tell reports the saturated
// length rather than the length modulo 4 GiB (1 GiB here).
TEST(FileHostIo, SparseFileAboveFourGiBYieldsItsFirstForm)
{
    // Only the pieces the walk needs are written, and the gaps between them stay holes, so the
    // file takes little space on disk.
    ScratchDir dir;
    std::string path = dir.path() + "/long.avi";
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
    ASSERT_TRUE(fd.valid());
    // Modulo 4 GiB this length is 1 GiB, which lies before the INFO list at 3.25 GiB. A wrapped
    // length would end the walk too early and lose the title.
    const uint64_t fileSize = uint64_t{5} << 30;
    Bytes hdrl = List("hdrl", Chunk("avih", Avih(1920, 1080)));
    // The RIFF header takes 12 bytes, and the size of hdrl already includes its own chunk header.
    const uint32_t moviStart = 12 + static_cast<uint32_t>(hdrl.size());
    const uint32_t infoStart = 0xD0000000u;
    // Subtracting the 8-byte chunk header makes the movi list end exactly at infoStart, so
    // stepping over it lands on the INFO list.
    const uint32_t moviDataSize = infoStart - moviStart - 8;
    Bytes info = List("INFO", Chunk("INAM", Z("Long take")));
    const uint32_t formEnd = infoStart + static_cast<uint32_t>(info.size());
    // The declared form ends with the INFO list, well inside the file. That is why the result is
    // not truncated, although 5 GiB follow from a 32-bit size field's point of view.
    Bytes head = "RIFF" + Le32(formEnd - 8) + "AVI " + hdrl + "LIST" + Le32(moviDataSize) + "movi";
    ASSERT_EQ(::pwrite(fd.get(), head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::pwrite(fd.get(), info.data(), info.size(), infoStart), static_cast<ssize_t>(info.size()));
    // A second form with a title of its own: if the walk went on past the first form, "Later"
    // would turn up among the properties.
    Bytes next = "RIFF" + Le32(16) + "AVIX" + List("INFO", Chunk("INAM", Z("Later")));
    ASSERT_EQ(::pwrite(fd.get(), next.data(), next.size(), formEnd), static_cast<ssize_t>(next.size()));
    // Extends the file to its full length without writing data. A file system that refuses such a
    // length skips the test rather than failing it.
    if (::ftruncate(fd.get(), static_cast<off_t>(fileSize)) != 0) GTEST_SKIP() << "no sparse files here";

    FileResult result = ReadFile(TheModule(), path);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.identification->fileSize, fileSize);
    EXPECT_FALSE(result.identification->truncated);
    EXPECT_EQ(Render(result), (Lines{"frame_width = 1920", "frame_height = 1080", "title \"Long take\""}));
    // The movie data was stepped over, not read.
    EXPECT_LT(result.hostReads, 10u);
}

// ---- Text decoding -------------------------------------------------------------

TEST(TextDecoder, EachCharacterSetWithItsFallback)
{
    // Widens each byte to one unit. The loop variable is unsigned because a signed 0xE9 would
    // widen to 0xFFE9, which counts as a unit wider than a byte.
    auto units = [](std::string_view bytes) {
        std::vector<uint16_t> out;
        for (unsigned char byte : bytes) out.push_back(byte);
        return out;
    };
    struct Case {
        uint32_t charSet;
        std::vector<uint16_t> units;
        std::string text;
        std::string_view encoding;
        // Set when a unit could not be decoded and U+FFFD stands in its place. Falling back to
        // Windows-1252 is not a loss in itself: "Caf\xE9" decodes fully.
        bool lossy;
    } cases[] = {
        {CharSetDefault, units("plain"), "plain", "UTF-8", false},
        {CharSetDefault, units("Caf\xC3\xA9"), "Café", "UTF-8", false},
        {CharSetDefault, units("Caf\xE9 cr\xE8me"), "Café crème", "Windows-1252", false},
        {CharSetDefault, units("\x80 5"), "€ 5", "Windows-1252", false},
        {CharSetDefault, units("\xC3\xA9\xE9"), "Ã©é", "Windows-1252", false},        // not all UTF-8: all 1252
        {CharSetDefault, units("a\x81z"), "a\xEF\xBF\xBDz", "Windows-1252", true},    // undefined in 1252
        {CharSetDefault, units("\xED\xA0\x80"), "í\xC2\xA0€", "Windows-1252", false}, // a UTF-8 surrogate is invalid
        {CharSetDefault, {'a', 0xFFFF, 'b'}, "a\uFFFDb", "UTF-8", true},              // a unit wider than a byte
        {0x12345678u, units("Caf\xC3\xA9"), "Café", "UTF-8", false},                  // unknown set: as default
        {CharSetJis, units("\x1B$BF|K\\\x1B(B"), "日本", "ISO-2022-JP", false},
        {CharSetJis, units("\x93\xFA\x96\x7B"), "日本", "Shift_JIS", false},
        {CharSetJis, units("ascii"), "ascii", "ISO-2022-JP", false},
        {CharSetUnicode, {0x0047, 0x00FC, 0xD83C, 0xDFB5}, "Gü🎵", "UTF-16", false},
        {CharSetUnicode, {0xD800, 0x0041}, "\uFFFDA", "UTF-16", true},       // lone high surrogate
        {CharSetUnicode, {0x0041, 0xDC00}, "A\xEF\xBF\xBD", "UTF-16", true}, // lone low surrogate
        {CharSetUnicode, units("Canon"), "Canon", "UTF-16", false},          // bytes under a sticky set
        {CharSetDefault, {}, "", "UTF-8", false},
    };
    // One decoder takes all the cases in turn, so a conversion that failed or ended in a shifted
    // state must leave nothing behind for the next one.
    TextDecoder decoder;
    for (const Case& c : cases) {
        TextDecoder::Decoded decoded = decoder.Decode(c.charSet, c.units);
        EXPECT_EQ(decoded.text, c.text) << c.text;
        EXPECT_EQ(decoded.encoding, c.encoding) << c.text;
        EXPECT_EQ(decoded.lossy, c.lossy) << c.text;
    }
}

// Texts that are valid UTF-8 skip iconv; the decoder must still accept
// exactly what iconv's strict UTF-8 accepts. Every one- and two-byte
// sequence, and three- and four-byte ones over every lead and second byte.
TEST(TextDecoder, WhatSkipsIconvIsWhatIconvAcceptsAsUtf8)
{
    // Converting UTF-8 to UTF-8 changes nothing, so iconv serves here purely as a validator.
    iconv_t strict = iconv_open("UTF-8", "UTF-8");
    ASSERT_NE(strict, reinterpret_cast<iconv_t>(-1));
    auto iconvAccepts = [&](const std::vector<uint16_t>& units) {
        // Narrowing the units to char loses nothing, because every unit tried here is below 256.
        std::string in(units.begin(), units.end());
        char out[16];
        char* inPtr = in.data();
        size_t inLeft = in.size();
        char* outPtr = out;
        size_t outLeft = sizeof out;
        // Puts the conversion back into its initial state, so a sequence rejected before cannot
        // affect this one.
        iconv(strict, nullptr, nullptr, nullptr, nullptr);
        // Input that is invalid or stops in the middle of a sequence makes iconv return -1. The
        // longest input is 'a' and four bytes, so the 16-byte output cannot fill up and cause a
        // failure of its own.
        return iconv(strict, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    };
    TextDecoder decoder;
    size_t checked = 0;
    size_t accepted = 0;
    auto check = [&](std::vector<uint16_t> units) {
        units.insert(units.begin(), 'a'); // inside a text, not alone
        TextDecoder::Decoded decoded = decoder.Decode(CharSetDefault, units);
        // The reported encoding shows which way the decoder took: input it rejects as UTF-8 comes
        // back under another name.
        bool utf8 = decoded.encoding == "UTF-8";
        ++checked;
        accepted += utf8;
        if (utf8 != iconvAccepts(units)) {
            // Starts at units[1], as units[0] is the 'a' put in front; positions the sequence does
            // not have print as 0.
            ADD_FAILURE() << "bytes " << std::hex << units[1] << " " << (units.size() > 2 ? units[2] : 0) << " "
                          << (units.size() > 3 ? units[3] : 0) << " " << (units.size() > 4 ? units[4] : 0);
            return false;
        }
        if (utf8) {
            EXPECT_EQ(decoded.text, std::string(units.begin(), units.end()));
        }
        return true;
    };
    // Third and fourth bytes are sampled around the edges of the continuation range 0x80 to 0xBF,
    // with 0x7F and 0xC0 just outside it. Trying all 256 values in both places would multiply the
    // 409,600 four-byte checks by more than 600.
    const uint16_t tails[] = {0x00, 0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xF5, 0xFF};
    bool ok = true;
    // The first mismatch clears `ok` and ends all the loops, so one fault gives one report instead
    // of thousands.
    for (uint16_t a = 0; a < 256 && ok; ++a) {
        ok = check({a});
        for (uint16_t b = 0; b < 256 && ok; ++b) {
            ok = check({a, b});
            // Lead bytes below 0xE0 cannot begin a sequence of three bytes or more, so the one-
            // and two-byte checks cover them.
            if (a < 0xE0) continue;
            for (uint16_t c : tails) {
                ok = ok && check({a, b, c});
                if (a >= 0xF0)
                    for (uint16_t d : tails) ok = ok && check({a, b, c, d});
            }
        }
    }
    iconv_close(strict);
    // Guards against an empty comparison: if the decoder and iconv both accepted everything, or
    // both refused everything, the loop would pass without proving much.
    EXPECT_GT(accepted, 1000u);
    EXPECT_GT(checked - accepted, 1000u);
}

// A character set stays in force until the module sets another: texts after
// a Unicode comment are decoded as Unicode units if no call sets it back.
TEST(PropertyCollector, ACharacterSetHoldsForTheTextsAfterIt)
{
    TextDecoder decoder;
    PropertyCollector collector(decoder, true);
    // The routines are static and find their collector through the first user value. The second
    // one marks the call as meant for it.
    void* self = &collector;
    void* tag = PropertyCollector::SecondUserValue();
    uint32_t cell = 0;
    // Plays the calls for one text property: open it, hand over one unit at a time, close it.
    auto text = [&](uint32_t number, std::u16string_view units) {
        cell = number;
        PropertyCollector::TagBegin(TagProperty, number, &cell, self, tag);
        for (char16_t unit : units) PropertyCollector::TextChar(static_cast<uint16_t>(unit), self, tag);
        PropertyCollector::TagEnd(TagProperty, number, self, tag);
    };
    PropertyCollector::CharSet(CharSetDefault, self, tag);
    // The two units C3 and A9 are the UTF-8 bytes of é, each sent as its own character, so the
    // default set joins them into one letter.
    text(187, u"Caf\u00C3\u00A9");
    PropertyCollector::CharSet(CharSetUnicode, self, tag);
    text(168, u"\xD83C\xDFB5!");
    text(210, u"Can\u00F3n"); // bytes, under the Unicode set still
    // A number takes another path than a text: a field is opened and closed inside the property,
    // and the value arrives in the record given to FieldData, whose first member ends up as
    // sample_rate.
    SoNumberRecord record{44100, 0, 0};
    cell = 225;
    PropertyCollector::TagBegin(TagProperty, 225, &cell, self, tag);
    PropertyCollector::TagBegin(TagField, 0, nullptr, self, tag);
    PropertyCollector::FillChar(SO_FILL_CODE, self, tag);
    PropertyCollector::TagEnd(TagField, 0, self, tag);
    PropertyCollector::FieldLink(2, 0, 0, self, tag);
    PropertyCollector::FieldData(1, 0, &record, self, tag);
    PropertyCollector::TagEnd(TagProperty, 225, self, tag);
    // From here on the calls break the protocol. They must leave the collected properties as they
    // are and show up in the notes; the last call gives two notes, one for its user value and one
    // for the stray character.
    PropertyCollector::TagEnd(TagProperty, 187, self, tag); // never opened
    PropertyCollector::TextChar('x', self, nullptr);        // outside a property, with a foreign user value

    FileResult result;
    // Render takes a whole result, so the collected properties are put into one.
    result.properties = collector.properties;
    EXPECT_EQ(Render(result), (Lines{"title \"Café\"", "comments \"🎵!\" [unicode]", "maker \"Canón\" [unicode]",
                                     "sample_rate = 44100"}));
    EXPECT_EQ(collector.notes, (Lines{"property 187 closed but never opened",
                                      "a routine was called with a second user value that is not ours",
                                      "a character outside any property"}));
    EXPECT_EQ(collector.trace.front(), "SoCharSet(0x00080101)");
    // Three calls follow FieldData: two TagEnd and the stray TextChar. Fourth from the end is
    // right only if each of them is traced, the faulty ones included.
    EXPECT_EQ(collector.trace[collector.trace.size() - 4], "SoFieldData(1, 0, {44100, 0, 0})");
}

TEST(PropertyNames, AllThirtyThreeNumbersAreNamedOnce)
{
    std::set<uint32_t> numbers = {165, 168, 170, 171, 172, 178, 180, 186, 187, 193, 196, 198, 203, 204, 207, 208, 209,
                                  210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225};
    std::set<std::string_view> names;
    for (uint32_t number : numbers) {
        std::string_view name = PropertyName(number);
        EXPECT_FALSE(name.empty()) << number;
        // The insertion fails on a repeated name, so two numbers cannot share one.
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    // Each number above has a name of its own, so equal sizes leave no room for an entry beyond
    // them.
    EXPECT_EQ(PropertyNames().size(), numbers.size());
    EXPECT_EQ(PropertyName(187), "title");
    EXPECT_EQ(PropertyName(165), "artist");
    EXPECT_EQ(PropertyName(168), "comments");
    EXPECT_EQ(PropertyName(224), "channels");
    EXPECT_EQ(PropertyName(225), "sample_rate");
    EXPECT_EQ(PropertyName(203), "frame_width");
    EXPECT_EQ(PropertyName(204), "frame_height");
    EXPECT_EQ(PropertyName(172), "stream_name");
    // 164, 166 and 226 border numbers that have names, so a lookup that is off by one would be
    // caught.
    for (uint32_t unknown : {0u, 164u, 166u, 226u, 0xFFFFFFFFu}) EXPECT_TRUE(PropertyName(unknown).empty()) << unknown;
}

// ---- Whole files ---------------------------------------------------------------

struct FileCase {
    std::string name;
    std::string error; // empty: read
    bool truncated;
    // The lines Render gives, in the order the properties were reported; a file that is refused
    // has none.
    Lines properties;
};

// The files of tests/corpus/make_real.sh: the properties each command was
// given, decoded; whether the file is cut short.
TEST(ReadFile, TheRealCorpus)
{
    // Shared by the whole file and the one cut short: losing the end must not change the
    // properties. The frame size comes twice, the second time with the stream that is named after
    // it.
    const Lines namedStreams = {"frame_width = 160",
                                "frame_height = 120",
                                "frame_width = 160",
                                "frame_height = 120",
                                "stream_name \"Video track\"",
                                "channels = 1",
                                "sample_rate = 22050",
                                "stream_name \"Audio track\"",
                                "channels = 2",
                                "sample_rate = 11025",
                                "stream_name \"Kommentar – Übersicht\"",
                                "artist \"Cam\"",
                                "title \"Clip\""};
    auto sound = [](int channels, int rate) {
        return Lines{"channels = " + std::to_string(channels), "sample_rate = " + std::to_string(rate)};
    };
    const FileCase cases[] = {
        {"ffmpeg-cut-short.avi", "", true, namedStreams},
        {"ffmpeg-cut-short.wav", "", true, {"channels = 2", "sample_rate = 32000", "title \"Cut short\""}},
        {"ffmpeg-extensible-8ch.wav", "", false, sound(8, 48000)},
        {"ffmpeg-info-cp1252.wav",
         "",
         false,
         {"channels = 1", "sample_rate = 22050", "copyright \"© 1998 Nobody\"", "engineer \"Björn\"",
          "title \"Café crème\""}},
        {"ffmpeg-info-utf8.wav",
         "",
         false,
         {"channels = 2", "sample_rate = 44100", "artist \"Zoë\"", "comments \"ünïcode comment\"",
          "copyright \"CC-BY\"", "creation_date \"2021\"", "genre \"Ambient\"", "title \"Café Tag\"",
          "software \"riffmeta make_real.sh\""}},
        {"ffmpeg-named-streams.avi", "", false, namedStreams},
        {"ffmpeg-piped.wav", "", true, {"channels = 1", "sample_rate = 8000", "title \"Piped take\""}},
        {"ffmpeg-rf64.wav", std::string(kNotRiffReason), false, {}},
        {"ffmpeg-video-cp1252.avi",
         "",
         false,
         {"frame_width = 64", "frame_height = 48", "frame_width = 64", "frame_height = 48", "artist \"Jürgen\"",
          "title \"Straße\""}},
        {"sox-1ch.wav", "", false, sound(1, 8000)},
        {"sox-2ch.wav", "", false, sound(2, 11025)},
        {"sox-3ch.wav", "", false, sound(3, 16000)},
        {"sox-4ch.wav", "", false, sound(4, 22050)},
        {"sox-5ch.wav", "", false, sound(5, 32000)},
        {"sox-6ch.wav", "", false, sound(6, 44100)},
        {"sox-7ch.wav", "", false, sound(7, 48000)},
        {"sox-8ch.wav", "", false, sound(8, 96000)},
        {"sox-alaw.wav", "", false, sound(2, 8000)},
        {"sox-float64.wav", "", false, sound(2, 44100)},
        {"sox-piped.wav", "", true, sound(1, 16000)},
    };
    size_t corpusFiles = 0;
    // Counts the files on disk against the rows, so a file added to the corpus without a row fails
    // the test. Subdirectories are not counted.
    for (const auto& entry : std::filesystem::directory_iterator(kCorpusDir)) corpusFiles += entry.is_regular_file();
    EXPECT_EQ(corpusFiles, std::size(cases)) << "a corpus file without a row here";
    for (const FileCase& c : cases) {
        FileResult result = ReadFile(TheModule(), kCorpusDir + "/" + c.name);
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_EQ(Render(result), c.properties) << c.name;
        EXPECT_TRUE(result.notes.empty()) << c.name;
        // A refused file such as the RF64 one has no identification to look into, so its
        // `truncated` column is not consulted.
        if (result.ok()) {
            EXPECT_EQ(result.identification->truncated, c.truncated) << c.name;
        }
    }
}

TEST(ReadFile, BuilderFixtures)
{
    const Bytes fmt = Chunk("fmt ", Fmt(2, 48000));
    struct Fixture {
        std::string name;
        Bytes bytes;
        // The order is the file's own, not sorted. Render adds [unicode] or [jis] to a text whose
        // character set is not the default; the encoding found within that set does not show, so
        // both JIS comments read alike.
        Lines properties;
    } fixtures[] = {
        {"utf8 and cp1252 texts",
         Riff("WAVE", fmt + List("INFO", Chunk("INAM", Z("Caf\xC3\xA9")) + Chunk("IART", Z("Bj\xF6rk")))),
         {"channels = 2", "sample_rate = 48000", "title \"Café\"", "artist \"Björk\""}},
        {"every INFO entry",
         Riff("WAVE", List("INFO", Chunk("IARL", Z("a")) + Chunk("ICMS", Z("b")) + Chunk("ICRP", Z("c")) +
                                       Chunk("IDIM", Z("d")) + Chunk("IDPI", Z("e")) + Chunk("IENG", Z("f")) +
                                       Chunk("IKEY", Z("g")) + Chunk("ILGT", Z("h")) + Chunk("IMED", Z("i")) +
                                       Chunk("IPLT", Z("j")) + Chunk("ISBJ", Z("k")) + Chunk("ISHP", Z("l")) +
                                       Chunk("ISRC", Z("m")) + Chunk("ISRF", Z("n")) + Chunk("ITCH", Z("o")))),
         {"archival_location \"a\"", "commissioned \"b\"", "cropped \"c\"", "dimensions \"d\"", "dots_per_inch \"e\"",
          "engineer \"f\"", "keywords \"g\"", "lightness \"h\"", "medium \"i\"", "palette \"j\"", "subject \"k\"",
          "sharpness \"l\"", "source \"m\"", "source_form \"n\"", "technician \"o\""}},
        {"exif with a unicode comment",
         Riff("AVI ",
              List("exif", Chunk("ever", "0220") + Chunk("ecor", Z("Canon")) + Chunk("emnt", Z("note")) +
                               Chunk("erel", Z("IMG_1.JPG")) +
                               Chunk("eucm", Bytes("UNICODE\0", 8) + Utf16(u"Gr\u00FC\u00DFe \U0001F3B5") + Le16(0)))),
         {"maker \"Canon\"", "maker_note \"note\"", "related_image \"IMG_1.JPG\"", "comments \"Grüße 🎵\" [unicode]"}},
        {"exif with a JIS comment in ISO-2022-JP",
         Riff("AVI ",
              List("exif", Chunk("emdl", Z("X-1")) + Chunk("eucm", Bytes("JIS\0\0\0\0\0", 8) + "\x1B$BF|K\\\x1B(B"))),
         {"model \"X-1\"", "comments \"日本\" [jis]"}},
        {"exif with a JIS comment in Shift_JIS",
         Riff("AVI ",
              List("exif", Chunk("etim", Z("2026")) + Chunk("eucm", Bytes("JIS\0\0\0\0\0", 8) + "\x93\xFA\x96\x7B"))),
         {"recording_time \"2026\"", "comments \"日本\" [jis]"}},
        {"avi streams with a top-down frame",
         Riff("AVI ", List("hdrl", Chunk("avih", Avih(640, 480)) +
                                       List("strl", Chunk("strh", Strh("vids")) + Chunk("strf", StrfVideo(640, -480)) +
                                                        Chunk("strn", Z("cam"))) +
                                       List("strl", Chunk("strh", Strh("auds")) + Chunk("strf", StrfAudio(6, 48000)))) +
                          List("movi", "")),
         {"frame_width = 640", "frame_height = 480", "frame_width = 640", "frame_height = 480", "stream_name \"cam\"",
          "channels = 6", "sample_rate = 48000"}},
        {"control bytes and quotes kept as text",
         Riff("WAVE", List("INFO", Chunk("ICMT", Z("say \"hi\"\x01\x1B[2J\\")))),
         {"comments \"say \"hi\"\x01\x1B[2J\\\""}},
        {"no metadata", Riff("WAVE", Chunk("data", Fill(16))), {}},
        // The module's Reads of this list start inside the host's first block
        // and run past it: served in two parts.
        {"an INFO list across the end of the first block",
         Riff("WAVE", fmt + Chunk("data", Fill(3000)) +
                          List("INFO", Chunk("ICMT", Z(Bytes(1500, 'c'))) + Chunk("INAM", Z("after the block")))),
         {"channels = 2", "sample_rate = 48000", "comments \"" + Bytes(1500, 'c') + "\"", "title \"after the block\""}},
    };
    ScratchDir dir;
    for (const Fixture& f : fixtures) {
        // Each fixture overwrites the same file, which works because it is read before the next
        // one is written.
        std::string path = dir.Write("fixture.riff", f.bytes);
        FileResult result = ReadFile(TheModule(), path);
        ASSERT_TRUE(result.ok()) << f.name << ": " << result.error;
        EXPECT_EQ(Render(result), f.properties) << f.name;
        // The builder's sizes match the bytes it writes, so none of these files may count as cut
        // short.
        EXPECT_FALSE(result.identification->truncated) << f.name;
    }
}

TEST(ReadFile, FilesThatCannotBeRead)
{
    ScratchDir dir;
    struct Case {
        // The paths reach different stages: some fail on opening, some on the kind of file, some
        // on the first bytes, and one opens well but fails on reading.
        std::string path;
        std::string reasonPart;
    } cases[] = {
        {dir.path() + "/missing.wav", "cannot open: No such file or directory"},
        {dir.path(), "is a directory"},
        {dir.Write("empty.wav", ""), std::string(kNotRiffReason)},
        {dir.Write("text.wav", "just some text, long enough"), std::string(kNotRiffReason)},
        {"/dev/null", "not a regular file"},
        // Opens as a regular file, and every read of it fails.
        {"/proc/self/mem", "read error: Input/output error"},
    };
    for (const Case& c : cases) {
        FileResult result = ReadFile(TheModule(), c.path);
        EXPECT_FALSE(result.ok()) << c.path;
        EXPECT_NE(result.error.find(c.reasonPart), std::string::npos) << c.path << ": " << result.error;
        // A failure carries no properties, so a caller cannot take part of a file for the whole.
        EXPECT_TRUE(result.properties.empty()) << c.path;
    }
}

// ---- Many files ------------------------------------------------------------------

std::vector<std::string> MixedPaths(size_t count)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpusDir)) names.push_back(entry.path().string());
    for (const auto& entry : std::filesystem::directory_iterator(kSamplesDir)) names.push_back(entry.path().string());
    // A name with no file behind it, so that failures are mixed in among the files that read well.
    names.push_back(kSamplesDir + "/does-not-exist.wav");
    // Directory iteration has no set order; sorting makes the sequence the same on each run over
    // the same files.
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    // The stride of 7 sets unlike files next to each other, and the modulo wraps around, so a
    // large count repeats files. With 10 names the indices run 0, 7, 4, 1, 8 and so on.
    for (size_t i = 0; i < count; ++i) paths.push_back(names[(i * 7) % names.size()]);
    return paths;
}

TEST(Reader, OneFilterProcServesManyFilesAlike)
{
    std::vector<std::string> paths = MixedPaths(40);
    // One reader takes all forty paths, failures included. Text, notes or an error left over from
    // one file would make the next differ from the result of a separate ReadFile.
    Reader reader(TheModule());
    for (const std::string& path : paths) {
        FileResult reused = reader.Read(path);
        FileResult fresh = ReadFile(TheModule(), path);
        EXPECT_EQ(reused.error, fresh.error) << path;
        EXPECT_EQ(Render(reused), Render(fresh)) << path;
    }
}

TEST(Reader, TheBufferOptionReachesTheModulesReader)
{
    Bytes texts;
    // A different letter for each text, so a buffer refill that repeated or skipped a piece would
    // alter the rendered lines.
    for (int i = 0; i < 16; ++i) texts += Chunk("ICMT", Z(Bytes(500, static_cast<char>('a' + i))));
    ScratchDir dir;
    std::string path = dir.Write("long-texts.wav", Riff("WAVE", Chunk("fmt ", Fmt(1, 8000)) + List("INFO", texts)));

    ASSERT_TRUE(SetReadBufferKb(1));
    FileResult small = ReadFile(TheModule(), path);
    ASSERT_TRUE(SetReadBufferKb(64));
    FileResult large = ReadFile(TheModule(), path);
    // The setting outlives this test, so it goes back to 0 before the results are checked: a
    // failed check then cannot leave the 64 KB buffer in force for the tests that follow.
    ASSERT_TRUE(SetReadBufferKb(0));
    ASSERT_TRUE(small.ok() && large.ok());
    EXPECT_EQ(Render(small), Render(large));
    // Sixteen comments, plus the channels and the sample rate from the fmt chunk.
    EXPECT_EQ(small.properties.size(), 18u);
    EXPECT_GE(small.hostReads, 8u); // about 8 KB through a 1 KB buffer
    EXPECT_LE(large.hostReads, 2u); // the whole file at once
}

TEST(ReaderPool, ResultsLeaveInInputOrderOnTheSubmittingThread)
{
    std::vector<std::string> paths = MixedPaths(150);
    std::vector<FileResult> results;
    std::thread::id caller = std::this_thread::get_id();
    bool allOnCaller = true;
    {
        // A small window makes Submit wait and deliver while workers run.
        ReaderPool pool(
            TheModule(), 8, {},
            [&](FileResult&& result) {
                // Neither this flag nor the vector has a lock. That holds because the pool calls
                // back on the submitting thread, which is the very thing being tested.
                allOnCaller = allOnCaller && std::this_thread::get_id() == caller;
                results.push_back(std::move(result));
            },
            5);
        for (size_t i = 0; i < paths.size(); ++i) {
            // Submitted just before path 70, so the failure takes place 70 in the results and
            // pushes the later paths one place back. It must wait its turn although no file has to
            // be read for it.
            if (i == 70) pool.SubmitFailed("walk-error", "cannot read directory: test");
            pool.Submit(paths[i]);
        }
        // Results still under way are delivered here, so the counts below are valid only after
        // this call.
        pool.Finish();
    }
    ASSERT_EQ(results.size(), paths.size() + 1);
    EXPECT_TRUE(allOnCaller);
    EXPECT_EQ(results[70].path, "walk-error");
    EXPECT_EQ(results[70].error, "cannot read directory: test");
    // Taking the extra entry out lines the results up with the paths again, index for index.
    results.erase(results.begin() + 70);
    for (size_t i = 0; i < paths.size(); ++i) {
        ASSERT_EQ(results[i].path, paths[i]) << i;
        FileResult alone = ReadFile(TheModule(), paths[i]);
        EXPECT_EQ(results[i].error, alone.error) << paths[i];
        EXPECT_EQ(Render(results[i]), Render(alone)) << paths[i];
    }
}

// ---- Output escaping ------------------------------------------------------------------

TEST(Output, PrintableEscapesWhatATerminalWouldObey)
{
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"Café 🎵", "Café 🎵"},
        {"a\x1B[2Jb", "a\\x1B[2Jb"},
        {"line\nnext\ttab", "line\\nnext\\ttab"},
        {"back\\slash", "back\\\\slash"},
        {"del\x7F", "del\\x7F"},
        {"c1 \xC2\x9B", "c1 \\u{9B}"},
        {"bad \xFF\xC3", "bad \\xFF\\xC3"},
        {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
    };
    for (const Case& c : cases) EXPECT_EQ(Printable(c.in), c.out) << c.out;
}

// The JSON written straight into the output is what nlohmann-json makes of
// the tree, byte for byte, compact and indented, whatever the strings hold.
TEST(Output, JsonWriterMatchesTheLibrarysTree)
{
    // Leaves the kind at its default, which stands for text; the `number` helper below has to set
    // it.
    auto text = [](uint32_t number, std::string value, uint32_t charSet = CharSetDefault) {
        Property property;
        property.number = number;
        property.text = std::move(value);
        property.charSet = charSet;
        property.encoding = "UTF-8";
        return property;
    };
    auto number = [](uint32_t n, uint32_t value) {
        Property property;
        property.number = n;
        property.kind = PropertyKind::Number;
        property.value = value;
        return property;
    };
    Identification wave;
    wave.fileType = FileIdWave;
    wave.formSize = 100;
    wave.declaredSize = 108;
    // More than 32 bits can hold, so the writer must print the size in full.
    wave.fileSize = 5000000000ull;
    Identification streamed = wave;
    streamed.fileType = FileIdAvi;
    // The form size of a file written as a stream. The declared size is 8 more, 0x100000007, which
    // again needs 64 bits.
    streamed.formSize = 0xFFFFFFFFu;
    streamed.declaredSize = 0x100000007ull;
    streamed.truncated = streamed.streamed = true;

    FileResult failed;
    // An invalid byte, quotes and a backslash in one path: replacing and escaping have to work
    // side by side in the same string.
    failed.path = "dir/\xFF\"name\"\\.wav";
    failed.error = "cannot open: No such file or directory";
    FileResult notRiff;
    notRiff.path = "plain.wav";
    notRiff.error = std::string(kNotRiffReason);
    // Read well but without properties, so the writer's form for an empty list is compared too,
    // compact and indented.
    FileResult empty;
    empty.path = "empty-but-read.wav";
    empty.identification = wave;
    FileResult full;
    full.path = "/a/b c/\xC3\xA9t\xC3\xA9 \x01\x7F.wav";
    full.identification = streamed;
    full.typeName = "Windows Video";
    full.properties = {
        number(PropertyChannels, 2),
        number(PropertySampleRate, 4294967295u),
        text(PropertyTitle, "plain ascii ~"),
        text(PropertyComments,
             "say \"hi\" \\ tab\t nl\n cr\r bs\b ff\f nul" + std::string(1, '\0') + " esc\x1B del\x7F"),
        text(PropertyArtist, "Zo\xC3\xAB \xF0\x9F\x8E\xB5 \xE6\x97\xA5"),
        text(PropertyMaker, "bad \xFF\xC3 bytes"),
        // One byte of each kind alone in a string.
        text(PropertyCopyright, "only \"quotes\""),
        text(PropertySoftware, "only \\ a backslash"),
        text(PropertyGenre, "only a del \x7F"),
        text(PropertyProduct, "only a tab\t"),
        text(PropertySource, "only \xC3\xA9"),
        text(PropertyComments, "units", CharSetUnicode),
        text(PropertyComments, "jis", CharSetJis),
        text(PropertyModel, "odd set", 0x12345678u),
        text(999, ""),
        number(12345, 7),
    };
    full.properties[4].lossy = true;
    full.properties[6].encoding = "UTF-16";
    full.properties[7].clipped = true;
    full.notes = {"property 187 was not closed", "a \"quoted\"\nnote"};

    for (const FileResult* result : {&failed, &notRiff, &empty, &full}) {
        // As in nlohmann-json, -1 gives the compact form and 2 indents by two spaces per level.
        for (int indent : {-1, 2}) {
            // The text already there must survive: AppendJson adds to the string and does not
            // replace it.
            std::string written = "prefix";
            AppendJson(written, *result, indent);
            EXPECT_EQ(written, "prefix" + DumpJson(ToJson(*result), indent)) << result->path << " " << indent;
        }
    }
}

TEST(Output, JsonOfAPathWithInvalidUtf8StillParses)
{
    FileResult result;
    result.path = "dir/\xFF\"name\".wav";
    result.error = "cannot open: No such file or directory";
    // A strict dump in nlohmann-json throws on invalid UTF-8, so the byte 0xFF has to be replaced
    // on the way out. It comes back as U+FFFD, the bytes EF BF BD, while the quotes return
    // unchanged.
    nlohmann::json parsed = nlohmann::json::parse(DumpJson(ToJson(result)));
    EXPECT_EQ(parsed["path"], "dir/\xEF\xBF\xBD\"name\".wav");
    EXPECT_EQ(parsed["ok"], false);
}

} // namespace
} // namespace riffmeta::host::test
