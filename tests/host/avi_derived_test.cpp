// The AVI fields the host works out from the headers' raw values (with the
// extended set), each at its place: frame rate, total frames, duration and
// stream count of the main header; each stream's type, codec, bits, frame
// rate and duration; the recording date. Small AVIs read through the real
// module; an OpenDML file over 1 GB and ffmpeg's AVIs against ffprobe.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "decimal.h"
#include "derived.h"
#include "host_test_util.h"
#include "property_names.h"
#include "reader.h"
#include "riff_builder.h"

namespace riffmeta::host::test {
namespace {

using namespace riffmeta::test;
namespace fs = std::filesystem;

class ExtendedSet {
public:
    ExtendedSet() { EXPECT_TRUE(SetExtendedProperties(true)); }
    ~ExtendedSet() { SetExtendedProperties(false); }
};

std::string PlaceName(PropertyPlace place)
{
    switch (place.scope) {
    case PropertyScope::File: return "file";
    case PropertyScope::MainHeader: return "main";
    case PropertyScope::Stream: return "s" + std::to_string(place.stream);
    }
    return "?";
}

// The derived properties and the frame widths (which show where the placer
// put each stream's format), as "place name value": "s1 stream_type video".
std::vector<std::string> Derived(const FileResult& result)
{
    std::vector<std::string> lines;
    for (const Property& property : result.properties) {
        if (property.number < kDerivedFirst && property.number != SO_PROPERTY_FRAME_WIDTH) continue;
        std::string line = PlaceName(property.place) + " " + std::string(PropertyName(property.number)) + " ";
        if (property.kind == PropertyKind::Text) line += property.text;
        if (property.kind == PropertyKind::Number) line += std::to_string(property.value);
        if (property.kind == PropertyKind::Decimal) AppendDecimal(line, property.decimal);
        lines.push_back(line);
    }
    return lines;
}

Bytes Avi(const Bytes& headerChunks) { return Riff("AVI ", List("hdrl", headerChunks) + List("movi", Fill(4))); }
Bytes Strl(const Bytes& strh, const Bytes& strf = {}) { return List("strl", Chunk("strh", strh) + strf); }
Bytes Video(uint32_t scale, uint32_t rate, uint32_t length, const std::string& code = "MJPG")
{
    return Strl(StrhFull("vids", code, scale, rate, 0, length, 0), Chunk("strf", StrfVideoFull(320, 240, 24, code)));
}
Bytes Audio(uint16_t tag, uint32_t scale, uint32_t rate, uint32_t length, uint16_t bits)
{
    return Strl(StrhFull("auds", Bytes(4, '\0'), scale, rate, 0, length, 0),
                Chunk("strf", StrfAudioFull(tag, 2, 44100, 176400, 4, bits)));
}
Bytes Text(uint32_t rate, uint32_t length)
{
    return Strl(StrhFull("txts", Bytes(4, '\0'), 1, rate, 0, length, 0), Chunk("strn", Z("Subtitles")));
}
Bytes Main(uint32_t micros, uint32_t frames, uint32_t streams)
{
    return Chunk("avih", AvihFull(micros, frames, streams, 320, 240));
}
Bytes Odml(uint32_t frames) { return List("odml", Chunk("dmlh", Le32(frames) + Fill(244))); }
Bytes Idit(const std::string& text) { return Chunk("IDIT", Z(text)); }

// The main header's derived lines for 25 frames a second.
std::vector<std::string> Main25(uint64_t frames, const std::string& seconds, uint64_t streams)
{
    return {"main frame_width 320", "main stream_count " + std::to_string(streams), "main frame_rate 25.0",
            "main total_frames " + std::to_string(frames), "main duration " + seconds};
}
std::vector<std::string> Video25(int stream, const std::string& seconds)
{
    std::string s = "s" + std::to_string(stream) + " ";
    return {s + "frame_width 320", s + "stream_type video", s + "stream_codec MJPG", s + "bits_per_sample 24",
            s + "frame_rate 25.0", s + "duration " + seconds};
}
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(AviDerived, EachPlaceGetsItsFields)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::string> derived;
    } cases[] = {
        {"video-audio-text-date",
         Avi(Main(40000, 250, 3) + Video(1, 25, 250) + Audio(0x55, 1152, 44100, 431, 0) + Text(1000, 60) +
             Idit("SAT JAN 02 10:20:30 2010\n")),
         Join({Main25(250, "10.0", 3), Video25(1, "10.0"),
               {"s2 stream_type audio", "s2 stream_codec MP3", "s2 bits_per_sample 0", "s2 frame_rate 38.28125",
                "s2 duration 11.258775510204082", "s3 stream_type text", "s3 frame_rate 1000.0", "s3 duration 0.06"},
               {"file date_time_original 2010-01-02 10:20:30"}})},
        // The main header's derived values follow its last value, the
        // OpenDML count, after the streams.
        {"one-stream-ntsc-opendml",
         Avi(Main(33367, 1000, 1) + Video(1001, 30000, 120000) + Odml(120000)),
         {"main frame_width 320", "s1 frame_width 320", "s1 stream_type video", "s1 stream_codec MJPG",
          "s1 bits_per_sample 24", "s1 frame_rate 29.97002997002997", "s1 duration 4004.0", "main stream_count 1",
          "main frame_rate 29.969730572122156", "main total_frames 120000", "main duration 4004.04"}},
        {"four-streams-each-its-own",
         Avi(Main(40000, 25, 4) + Video(1, 25, 25) + Audio(1, 1, 44100, 44100, 16) + Audio(1, 4, 44100, 44100, 16) +
             Video(1, 25, 50)),
         Join({Main25(25, "1.0", 4), Video25(1, "1.0"),
               {"s2 stream_type audio", "s2 stream_codec PCM", "s2 bits_per_sample 16", "s2 frame_rate 44100.0",
                "s2 duration 1.0", "s3 stream_type audio", "s3 stream_codec PCM", "s3 bits_per_sample 16",
                "s3 frame_rate 11025.0", "s3 duration 4.0"},
               Video25(4, "2.0")})},
        // No division by zero, and nothing from a rate no file has.
        {"scale-zero-rate-zero-micros-zero",
         Avi(Main(0, 10, 2) + Video(0, 25, 10) + Video(1, 0, 10)),
         {"main frame_width 320", "main stream_count 2", "main total_frames 10", "s1 frame_width 320",
          "s1 stream_type video", "s1 stream_codec MJPG", "s1 bits_per_sample 24", "s2 frame_width 320",
          "s2 stream_type video", "s2 stream_codec MJPG", "s2 bits_per_sample 24"}},
        {"absurd-rates-and-lengths",
         Avi(Main(0xFFFFFFFF, 0xFFFFFFFF, 1) + Video(0xFFFFFFFF, 1, 1) + Video(1000, 1, 0xFFFFFFFF)),
         {"main frame_width 320", "main stream_count 1", "main frame_rate 0.00023283064370807974",
          "main total_frames 4294967295", "s1 frame_width 320", "s1 stream_type video", "s1 stream_codec MJPG",
          "s1 bits_per_sample 24", "s2 frame_width 320", "s2 stream_type video", "s2 stream_codec MJPG",
          "s2 bits_per_sample 24", "s2 frame_rate 0.001"}},
        // A main header too short for its frame size: the stream's frame
        // size is still the stream's.
        {"main-header-of-twenty-bytes",
         Avi(Chunk("avih", AvihFull(40000, 50, 1, 320, 240).substr(0, 20)) + Video(1, 25, 50)),
         Join({{"main frame_rate 25.0", "main total_frames 50", "main duration 2.0"}, Video25(1, "2.0")})},
        // A stream header cut after its scale: its type, no rate.
        {"stream-header-of-twenty-four-bytes",
         Avi(Strl(StrhFull("vids", "MJPG", 1, 25, 0, 10, 0).substr(0, 24),
                  Chunk("strf", StrfVideoFull(8, 8, 32, Bytes(4, '\0'))))),
         {"s1 frame_width 8", "s1 stream_type video", "s1 stream_codec RGB", "s1 bits_per_sample 32"}},
        // Codes that are not letters, an unknown stream type and audio tag.
        {"codes-that-are-not-letters",
         Avi(Strl(StrhFull("vids", Bytes("\x01\0\0\0", 4), 1, 1, 0, 1, 0),
                  Chunk("strf", StrfVideoFull(8, 8, 8, Bytes("\x01\0\0\0", 4)))) +
             Strl(StrhFull("iavs", "dvsd", 1, 25, 0, 25, 0)) + Audio(0x1234, 1, 8000, 8000, 8)),
         {"s1 frame_width 8", "s1 stream_type video", "s1 stream_codec RLE8", "s1 bits_per_sample 8",
          "s1 frame_rate 1.0", "s1 duration 1.0", "s2 stream_type iavs", "s2 frame_rate 25.0", "s2 duration 1.0",
          "s3 stream_type audio", "s3 stream_codec 0x1234", "s3 bits_per_sample 8", "s3 frame_rate 8000.0",
          "s3 duration 1.0"}},
        {"video-code-with-a-zero-byte",
         Avi(Strl(StrhFull("vids", Bytes("\0\0\0\0", 4), 1, 5, 0, 5, 0),
                  Chunk("strf", StrfVideoFull(8, 8, 24, Bytes("DX5\0", 4))))),
         {"s1 frame_width 8", "s1 stream_type video", "s1 stream_codec 0x44583500", "s1 bits_per_sample 24",
          "s1 frame_rate 5.0", "s1 duration 1.0"}},
        // The date in Exif's form, in a form of its own, and empty.
        {"date-exif-form", Avi(Idit("2005:08:12 10:11:12")), {"file date_time_original 2005-08-12 10:11:12"}},
        {"date-as-it-stands", Avi(Idit("August 2005\r\n")), {"file date_time_original August 2005"}},
        {"date-empty", Avi(Idit("")), {}},
    };
    ScratchDir dir;
    ExtendedSet extended;
    for (const Case& c : cases) {
        const std::string path = dir.Write(std::string(c.name) + ".avi", c.bytes);
        FileResult result = ReadFile(TheModule(), path);
        EXPECT_TRUE(result.ok()) << c.name << ": " << result.error;
        EXPECT_EQ(Derived(result), c.derived) << c.name;
    }
}

TEST(AviDerived, DateForms)
{
    EXPECT_EQ(RecordingDate("Fri May 17 13:45:10 2024"), "2024-05-17 13:45:10");
    EXPECT_EQ(RecordingDate("THU OCT 07 01:02:03 1999\n"), "1999-10-07 01:02:03");
    // Not a date of that form: as it stands.
    EXPECT_EQ(RecordingDate("Fri Foo 17 13:45:10 2024"), "Fri Foo 17 13:45:10 2024");
    EXPECT_EQ(RecordingDate("Fri May 32 13:45:10 2024"), "Fri May 32 13:45:10 2024");
    EXPECT_EQ(RecordingDate("Fri May 17 13:45:10 2024 extra"), "Fri May 17 13:45:10 2024 extra");
    EXPECT_EQ(RecordingDate(" \n"), "");
    EXPECT_EQ(FourCcName(0x4D4A5047), "MJPG");
    EXPECT_EQ(FourCcName(0x44494220), "DIB ");
    EXPECT_EQ(FourCcName(0x00000001), "0x00000001");
}

// The extended set places the base properties as the base set does: every
// frame size, format and name of every AVI of the corpus and the samples is
// in the same stream, and each stream's extended values lie in a stream
// whose base values are its own.
TEST(AviDerived, TheExtendedSetKeepsEveryStreamsPlace)
{
    std::vector<std::string> files;
    for (const std::string& folder : {kCorpusDir, kSamplesDir})
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".avi") files.push_back(entry.path().string());
    ASSERT_GE(files.size(), 3u);
    auto places = [](const FileResult& result, bool baseOnly) {
        std::vector<std::string> lines;
        for (const Property& property : result.properties)
            if (!baseOnly || IsBaseProperty(property.number))
                lines.push_back(std::to_string(property.number) + "@" + PlaceName(property.place));
        return lines;
    };
    for (const std::string& file : files) {
        FileResult base = ReadFile(TheModule(), file);
        ExtendedSet extended;
        FileResult read = ReadFile(TheModule(), file);
        EXPECT_EQ(places(read, true), places(base, false)) << file;
        // A stream's type comes first in its stream, once.
        uint32_t types = 0, streams = 0;
        for (const Property& property : read.properties) {
            if (property.place.scope != PropertyScope::Stream) continue;
            streams = std::max(streams, property.place.stream);
            if (property.number == SO_PROPERTY_AVI_STREAM_TYPE) {
                EXPECT_EQ(property.place.stream, ++types) << file;
            }
        }
        EXPECT_EQ(types, streams) << file;
    }
}

// The program's path on PATH, or empty.
std::string Installed(const std::string& program)
{
    RunResult run = RunProgram("/bin/sh", {"-c", "command -v " + program});
    if (run.exitStatus != 0) return {};
    while (!run.out.empty() && run.out.back() == '\n') run.out.pop_back();
    return run.out;
}

// ffprobe's streams and format of a file.
nlohmann::json Probe(const std::string& ffprobe, const std::string& path)
{
    RunResult run = RunProgram(ffprobe, {"-v", "error", "-show_streams", "-show_format", "-of", "json", path});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return nlohmann::json::parse(run.out, nullptr, false);
}

// One of ffprobe's values as text (it writes most numbers as strings).
std::string Field(const nlohmann::json& object, const char* key)
{
    if (!object.contains(key)) return {};
    const nlohmann::json& value = object[key];
    return value.is_string() ? value.get<std::string>() : value.dump();
}

double Ratio(const std::string& text)
{
    size_t slash = text.find('/');
    return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

const Property* Find(const FileResult& result, uint32_t number, PropertyPlace place)
{
    for (const Property& property : result.properties)
        if (property.number == number && property.place.scope == place.scope && property.place.stream == place.stream)
            return &property;
    return nullptr;
}

// ffmpeg's AVIs: MJPEG and raw video at several rates, MP3 and PCM audio, an
// OpenDML file over 1 GB (raw frames of 48 MiB, written in a second or two
// and removed at once). ffprobe is the oracle of each video stream's frame
// rate and frame count, each stream's duration and codec, the file's
// duration.
TEST(AviDerived, AgreesWithFfprobe)
{
    const std::string ffmpeg = Installed("ffmpeg"), ffprobe = Installed("ffprobe");
    if (ffmpeg.empty() || ffprobe.empty()) GTEST_SKIP() << "ffmpeg not installed (scripts/setup.sh installs it)";
    struct Case {
        const char* name;
        std::vector<std::string> args; // ffmpeg's, before the output file
        bool large = false;
    } cases[] = {
        {"mjpeg-25-mp3.avi",
         {"-f", "lavfi", "-i", "testsrc=size=32x24:rate=25", "-f", "lavfi", "-i", "sine=sample_rate=44100", "-t", "1",
          "-c:v", "mjpeg", "-c:a", "libmp3lame"}},
        {"mjpeg-ntsc.avi", {"-f", "lavfi", "-i", "testsrc=size=32x24:rate=30000/1001", "-t", "0.5", "-c:v", "mjpeg"}},
        {"raw-12.avi",
         {"-f", "lavfi", "-i", "testsrc=size=16x16:rate=12", "-t", "0.5", "-c:v", "rawvideo", "-pix_fmt", "bgr24"}},
        {"raw-60-pcm.avi",
         {"-f", "lavfi", "-i", "testsrc=size=16x16:rate=60", "-f", "lavfi", "-i", "sine=sample_rate=8000", "-t",
          "0.25", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le"}},
        {"opendml-over-1gb.avi",
         {"-f", "lavfi", "-i", "color=c=blue:size=4096x4096:rate=25", "-frames:v", "23", "-c:v", "rawvideo",
          "-pix_fmt", "bgr24"},
         true},
    };
    const bool mp3 = RunProgram(ffmpeg, {"-v", "error", "-encoders"}).out.find("libmp3lame") != std::string::npos;
    ScratchDir dir;
    ExtendedSet extended;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!mp3 && std::find(c.args.begin(), c.args.end(), "libmp3lame") != c.args.end()) {
            std::printf("skipped %s: this ffmpeg has no MP3 encoder\n", c.name);
            continue;
        }
        const std::string path = dir.path() + "/" + c.name;
        std::vector<std::string> args = {"-v", "error", "-y"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(path);
        RunResult made = RunProgram(ffmpeg, args);
        ASSERT_EQ(made.exitStatus, 0) << made.err;
        FileResult result = ReadFile(TheModule(), path);
        nlohmann::json probe = Probe(ffprobe, path);
        if (c.large) {
            std::error_code error;
            EXPECT_GT(fs::file_size(path, error), uint64_t{1} << 30);
            fs::remove(path, error);
            // The OpenDML header's count, over both RIFF forms.
            const Property* odml = Find(result, SO_PROPERTY_AVI_ODML_TOTAL_FRAMES, {PropertyScope::MainHeader, 0});
            ASSERT_NE(odml, nullptr);
            EXPECT_EQ(odml->value, 23u);
        }
        ASSERT_TRUE(result.ok()) << result.error;
        ASSERT_TRUE(probe.contains("streams"));
        const PropertyPlace main = {PropertyScope::MainHeader, 0};
        // The main header's duration is its frames' (ffprobe's file duration
        // is its longest stream's): that of the first video stream.
        const Property* duration = Find(result, kPropertyDuration, main);
        ASSERT_NE(duration, nullptr);
        EXPECT_NEAR(duration->decimal, std::stod(Field(probe["streams"][0], "duration")), 0.0005);
        const Property* count = Find(result, kPropertyStreamCount, main);
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->value, probe["streams"].size());
        for (const nlohmann::json& s : probe["streams"]) {
            const PropertyPlace place = {PropertyScope::Stream, s["index"].get<uint32_t>() + 1};
            SCOPED_TRACE("stream " + std::to_string(place.stream));
            const Property* type = Find(result, kPropertyStreamType, place);
            const Property* codec = Find(result, kPropertyStreamCodec, place);
            const Property* seconds = Find(result, kPropertyDuration, place);
            ASSERT_NE(type, nullptr);
            ASSERT_NE(codec, nullptr);
            ASSERT_NE(seconds, nullptr);
            EXPECT_EQ(type->text, Field(s, "codec_type"));
            // ffprobe gives none for PCM in AVI.
            if (!Field(s, "duration").empty()) {
                EXPECT_NEAR(seconds->decimal, std::stod(Field(s, "duration")), 0.0005);
            }
            if (s["codec_type"] == "video") {
                const Property* rate = Find(result, kPropertyFrameRate, place);
                ASSERT_NE(rate, nullptr);
                EXPECT_NEAR(rate->decimal, Ratio(Field(s, "r_frame_rate")), 1e-9);
                // ffprobe names raw RGB frames' code 0 "[0][0][0][0]".
                std::string tag = Field(s, "codec_tag_string");
                EXPECT_EQ(codec->text, tag == "[0][0][0][0]" ? "RGB" : tag);
                const Property* frames = Find(result, kPropertyTotalFrames, main);
                ASSERT_NE(frames, nullptr);
                EXPECT_EQ(std::to_string(frames->value), Field(s, "nb_frames"));
            } else {
                const std::map<std::string, std::string> names = {{"mp3", "MP3"}, {"pcm_s16le", "PCM"}};
                EXPECT_EQ(codec->text, names.at(Field(s, "codec_name")));
            }
        }
    }
}

} // namespace
} // namespace riffmeta::host::test
