// Whole files through the module: the real corpus, builder fixtures,
// files that cannot be read, one reader for many files, the buffer option.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host_test_util.h"
#include "reader.h"
#include "riff_builder.h"

namespace riffmeta::host::test {
namespace {

using namespace riffmeta::test; // the RIFF builder
using Lines = std::vector<std::string>;

// Gives the text's UTF-16 code units through Le16, one after the other. A character beyond U+FFFF
// takes two units: U+1F3B5 goes in as 0xD83C and then 0xDFB5. No terminator is added, so the
// fixture that needs one appends Le16(0) itself.
std::string Utf16(std::u16string_view text)
{
    std::string bytes;
    for (char16_t unit : text) bytes += Le16(static_cast<uint16_t>(unit));
    return bytes;
}

// One corpus file and what reading it must give. The error is compared whole, not searched for a
// part, and the properties must match in number and order. The truncated flag is looked at only
// for a file that was read, so in a row with an error it has no effect.
struct FileCase {
    std::string name;
    std::string error; // empty: read
    bool truncated;
    Lines properties;
};

// The files of tests/corpus/make_real.sh: the properties each command was
// given, decoded; whether the file is cut short.
TEST(ReadFile, TheRealCorpus)
{
    // Both the whole file and the one cut short must give this list, so the cut may cost no
    // property. The frame size stands twice because the AVI header and the video stream each
    // report it. The order is that of the output: a stream's numbers come before its name, and the
    // INFO texts follow the streams. The last stream has a name and no numbers.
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
    // The lines expected of a file that carries a format and no texts: sound(2, 11025) gives
    // "channels = 2" and "sample_rate = 11025".
    auto sound = [](int channels, int rate) {
        return Lines{"channels = " + std::to_string(channels), "sample_rate = " + std::to_string(rate)};
    };
    // The piped files are expected to be truncated like the cut ones: a program writing to a pipe
    // cannot go back and fill in the sizes at the front, so what the header declares need not be
    // there.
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
        {"ffmpeg-rf64.wav", "RF64 (64-bit WAVE) is not read", false, {}},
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
    // Only regular files directly in the folder count, each adding one. The count catches a file
    // that has no row; a row that has no file is caught in the loop below, where its read fails
    // with an error the row does not expect.
    size_t corpusFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpusDir)) corpusFiles += entry.is_regular_file();
    EXPECT_EQ(corpusFiles, std::size(cases)) << "a corpus file without a row here";
    for (const FileCase& c : cases) {
        FileResult result = ReadFile(TheModule(), kCorpusDir + "/" + c.name);
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_EQ(Render(result), c.properties) << c.name;
        EXPECT_TRUE(result.notes.empty()) << c.name;
        // The identification is dereferenced only after a successful read, which keeps the refused
        // RF64 file out of this check.
        if (result.ok()) {
            EXPECT_EQ(result.identification->truncated, c.truncated) << c.name;
        }
    }
}

TEST(ReadFile, BuilderFixtures)
{
    // Shared by the fixtures that expect "channels = 2" and "sample_rate = 48000". The others
    // leave it out and must give no such lines, so the texts are read without a format chunk too.
    const Bytes fmt = Chunk("fmt ", Fmt(2, 48000));
    // Encodings are settled text by text: in one list, C3 A9 is valid UTF-8 and gives "é", while
    // F6 before "r" is not and is taken as cp1252 "ö". The two JIS comments carry the same
    // eight-byte code and must both come out as "日本", so their bytes decide between the encodings.
    // Those codes hold NUL bytes, hence the explicit length of 8. A frame height of -480 is shown
    // as 480. In the last fixture the list starts a little past byte 3000 and its first text ends
    // past 4500; the end of the host's first block must stay between the two.
    struct Fixture {
        std::string name;
        Bytes bytes;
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
        // The fixtures all use one file name, so the messages below give the fixture's name in
        // place of the path.
        std::string path = dir.Write("fixture.riff", f.bytes);
        FileResult result = ReadFile(TheModule(), path);
        // A failed read ends the whole test, since the identification is dereferenced below.
        ASSERT_TRUE(result.ok()) << f.name << ": " << result.error;
        EXPECT_EQ(Render(result), f.properties) << f.name;
        EXPECT_FALSE(result.identification->truncated) << f.name;
    }
}

TEST(ReadFile, FilesThatCannotBeRead)
{
    ScratchDir dir;
    // The reason is searched for this part, while the kind must match exactly. A missing file and
    // a path that runs through a plain file have different reasons but share the not-found kind.
    struct Case {
        std::string path;
        std::string reasonPart;
        std::string_view kind;
    } cases[] = {
        {dir.path() + "/missing.wav", "cannot open: No such file or directory", ErrorKind::kNotFound},
        {dir.Write("plain", "x") + "/below.wav", "cannot open: Not a directory", ErrorKind::kNotFound},
        {dir.path(), "is a directory", ErrorKind::kDirectory},
        {dir.Write("empty.wav", ""), "empty file", ErrorKind::kEmpty},
        {dir.Write("text.wav", "just some text, long enough"), "not a RIFF file", ErrorKind::kNotRiff},
        {"/dev/null", "not a regular file", ErrorKind::kIo},
        // Regular files to fstat, of size 0, that read as more (or fail, as
        // every read of /proc/self/mem does): refused as a device is.
        {"/proc/self/mem", "not a regular file: a pseudo-file of the kernel", ErrorKind::kIo},
        {"/proc/self/status", "not a regular file: a pseudo-file of the kernel", ErrorKind::kIo},
    };
    for (const Case& c : cases) {
        FileResult result = ReadFile(TheModule(), c.path);
        EXPECT_FALSE(result.ok()) << c.path;
        EXPECT_NE(result.error.find(c.reasonPart), std::string::npos) << c.path << ": " << result.error;
        EXPECT_EQ(result.errorKind, c.kind) << c.path;
        // A failed read must not hand out properties gathered before the failure.
        EXPECT_TRUE(result.properties.empty()) << c.path;
        // The location table lists each kind a source fails with.
        std::span<const std::string_view> listed = LocationKindOf(c.path).errorKinds;
        // An error kind belongs either to the form or to the row that takes the path. A new kind
        // that a source can fail with therefore has to be added to its row's errorKinds, or this
        // fails.
        EXPECT_TRUE(IsFormKind(result.errorKind) ||
                    std::find(listed.begin(), listed.end(), result.errorKind) != listed.end())
            << c.path << ": " << result.errorKind;
    }
    // A read file has no kind.
    FileResult read = ReadFile(TheModule(), kSamplesDir + "/tone.wav");
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.errorKind, "");
}

// One Reader goes through the whole mixture, and each result is held against that of a ReadFile
// call for the same path. Anything left over from an earlier file, an error included, would show
// as a difference.
TEST(Reader, OneFilterProcServesManyFilesAlike)
{
    std::vector<std::string> paths = MixedPaths(40);
    Reader reader(TheModule());
    for (const std::string& path : paths) {
        FileResult reused = reader.Read(path);
        FileResult fresh = ReadFile(TheModule(), path);
        EXPECT_EQ(reused.error, fresh.error) << path;
        EXPECT_EQ(Render(reused), Render(fresh)) << path;
    }
}

// The buffer size is not passed to ReadFile: SetReadBufferKb sets it for the reads that follow, so
// each call must come before the read it is meant for.
TEST(Reader, TheBufferOptionReachesTheModulesReader)
{
    Bytes texts;
    // Each text repeats a letter of its own, 'a' to 'p', so a part lost or repeated at a buffer's
    // edge changes what is rendered. With header, terminator and padding a chunk takes 8 + 501 + 1
    // = 510 bytes, and the sixteen together 8160.
    for (int i = 0; i < 16; ++i) texts += Chunk("ICMT", Z(Bytes(500, static_cast<char>('a' + i))));
    ScratchDir dir;
    std::string path = dir.Write("long-texts.wav", Riff("WAVE", Chunk("fmt ", Fmt(1, 8000)) + List("INFO", texts)));

    ASSERT_TRUE(SetReadBufferKb(1));
    FileResult small = ReadFile(TheModule(), path);
    ASSERT_TRUE(SetReadBufferKb(64));
    FileResult large = ReadFile(TheModule(), path);
    // The setting is put to 0 before the results are checked, so that a failed check does not
    // leave 64 KB to the tests that run later.
    ASSERT_TRUE(SetReadBufferKb(0));
    ASSERT_TRUE(small.ok() && large.ok());
    EXPECT_EQ(Render(small), Render(large));
    // Two numbers from the format chunk and the sixteen comments: repeated entries are all kept,
    // not merged into one.
    EXPECT_EQ(small.properties.size(), 18u);
    EXPECT_GE(small.hostReads, 8u); // about 8 KB through a 1 KB buffer
    // The file is far smaller than 64 KB. Together with the lower bound above, this shows that the
    // option changes the reads and not just that it is accepted.
    EXPECT_LE(large.hostReads, 2u); // the whole file at once
}

} // namespace
} // namespace riffmeta::host::test
