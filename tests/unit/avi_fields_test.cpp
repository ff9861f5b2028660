// With option 113 set, an AVI header list gives its headers' further fields as
// extended numbers: the main header's timing and counts, each stream
// header's codes and timing, the formats' codes and sizes, the OpenDML frame
// count and the recording date. Each field only while it lies inside its
// chunk and the file; without the option nothing of it is read.
#include <gtest/gtest.h>

#include "direct_entry_points.h"
#include "foundation_support.h"
#include "property_cases.h"
#include "riff/fourcc.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

// The form in which the recorder shows a number property; text properties have a quoted string
// instead and are spelled out in the cases.
std::string Line(uint32_t number, uint32_t value) { return std::to_string(number) + " = " + std::to_string(value); }
// Works on a copy of the first list, so the shared constants stay as they are. Nested calls must
// follow the order of the chunks in the file, since the lists are compared line by line.
Lines Then(Lines lines, const Lines& tail)
{
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
}

// The RIFF and LIST headers take 12 bytes each, so the first header chunk starts at byte 24; the
// cases that cut the file count from there.
Bytes AviFile(const Bytes& headerChunks, const Bytes& after = {})
{
    return Riff("AVI ", List("hdrl", headerChunks) + after);
}
Bytes Strl(const Bytes& chunks) { return List("strl", chunks); }
// The frame count is the first four bytes of the chunk, and the 244 after it are filler that
// yields no line. A chunk of three bytes therefore gives nothing.
Bytes Odml(uint32_t totalFrames) { return List("odml", Chunk("dmlh", Le32(totalFrames) + Fill(244))); }

// 25 frames a second (40,000 microseconds), 250 frames, 320 x 240.
const Bytes kAvih = Chunk("avih", AvihFull(40000, 250, 2, 320, 240));
// Width and height come first although they lie last of these fields in the chunk, at bytes 32 and
// 36; the others lie at 0, 16 and 24. So a chunk of 20 bytes still has the frame time and the
// frame count, and one of 36 adds the stream count and the width but no height.
const Lines kAvihLines = {"203 = 320", "204 = 240", Line(SO_PROPERTY_AVI_MICROSECONDS_PER_FRAME, 40000),
                          Line(SO_PROPERTY_AVI_TOTAL_FRAMES, 250), Line(SO_PROPERTY_AVI_STREAM_COUNT, 2)};

// Scale 1, rate 25, start 0, length 250 and sample size 0: rate over scale is 25 frames a second,
// so the stream lasts 10 seconds, as the main header's 250 frames of 40,000 microseconds do.
const Bytes kVideoStrh = StrhFull("vids", "MJPG", 1, 25, 0, 250, 0);
// These lines stand in the order of their fields in the chunk, at bytes 0, 4, 20, 24, 28, 32 and
// 44, so a header cut short gives a prefix of them. With 27 bytes the rate at 24 to 27 lacks its
// last byte and three lines remain; with 47 the sample size is lost and six remain; 48 is enough
// for all seven.
const Lines kVideoStrhLines = {
    Line(SO_PROPERTY_AVI_STREAM_TYPE, FourCc("vids")), Line(SO_PROPERTY_AVI_STREAM_HANDLER, FourCc("MJPG")),
    Line(SO_PROPERTY_AVI_STREAM_SCALE, 1),             Line(SO_PROPERTY_AVI_STREAM_RATE, 25),
    Line(SO_PROPERTY_AVI_STREAM_START, 0),             Line(SO_PROPERTY_AVI_STREAM_LENGTH, 250),
    Line(SO_PROPERTY_AVI_STREAM_SAMPLE_SIZE, 0)};
const Bytes kVideoStrf = StrfVideoFull(320, -240, 24, "MJPG");
// The stored height of -240, which marks rows running from the top down, is reported as 240. The
// bit count lies at bytes 14 and 15 and the compression at 16 to 19, so a format of 16 bytes gives
// the first three lines only.
const Lines kVideoStrfLines = {"203 = 320", "204 = 240", Line(SO_PROPERTY_AVI_VIDEO_BIT_COUNT, 24),
                               Line(SO_PROPERTY_AVI_VIDEO_COMPRESSION, FourCc("MJPG"))};
// The stream header goes before the format because its type decides how the format is read.
const Bytes kVideoStream = Strl(Chunk("strh", kVideoStrh) + Chunk("strf", kVideoStrf));
const Lines kVideoLines = Then(kVideoStrhLines, kVideoStrfLines);

// MP3 at 44.1 kHz: a scale of 1152 samples a frame, a rate of 44100.
const Bytes kAudioStrh = StrhFull("auds", Bytes(4, '\0'), 1152, 44100, 0, 431, 0);
// Seven lines of the stream header, then six of the format; the cases split the list at index 7.
// Channels and sample rate precede the format tag here although the tag is first in the chunk, so
// a format of two bytes gives the tag alone and not a prefix of these six. Fourteen bytes lose
// only the bits per sample, which leaves 7 + 5 = 12 lines.
const Lines kAudioLines = {Line(SO_PROPERTY_AVI_STREAM_TYPE, FourCc("auds")),
                           Line(SO_PROPERTY_AVI_STREAM_HANDLER, 0),
                           Line(SO_PROPERTY_AVI_STREAM_SCALE, 1152),
                           Line(SO_PROPERTY_AVI_STREAM_RATE, 44100),
                           Line(SO_PROPERTY_AVI_STREAM_START, 0),
                           Line(SO_PROPERTY_AVI_STREAM_LENGTH, 431),
                           Line(SO_PROPERTY_AVI_STREAM_SAMPLE_SIZE, 0),
                           "224 = 2",
                           "225 = 44100",
                           Line(SO_PROPERTY_AVI_AUDIO_FORMAT_TAG, 0x55),
                           Line(SO_PROPERTY_AVI_AUDIO_BYTE_RATE, 16000),
                           Line(SO_PROPERTY_AVI_AUDIO_BLOCK_ALIGN, 1),
                           Line(SO_PROPERTY_AVI_AUDIO_BITS_PER_SAMPLE, 0)};
// The 16 bytes of common fields are followed by an extension size of 12 and that many bytes, as
// MP3 formats have; no line is expected from the extension.
const Bytes kAudioStream =
    Strl(Chunk("strh", kAudioStrh) + Chunk("strf", StrfAudioFull(0x55, 2, 44100, 16000, 1, 0) + Le16(12) + Fill(12)));

// The format is 8 bytes of filler: for a stream of type "txts" it gives no line. The name does, as
// property 172, which the caller adds after kTextLines because it varies.
Bytes TextStream(const std::string& name)
{
    return Strl(Chunk("strh", StrhFull("txts", Bytes(4, '\0'), 1, 1000, 0, 60, 0)) +
                Chunk("strf", Fill(8)) + Chunk("strn", Z(name)));
}
const Lines kTextLines = {Line(SO_PROPERTY_AVI_STREAM_TYPE, FourCc("txts")),
                          Line(SO_PROPERTY_AVI_STREAM_HANDLER, 0),
                          Line(SO_PROPERTY_AVI_STREAM_SCALE, 1),
                          Line(SO_PROPERTY_AVI_STREAM_RATE, 1000),
                          Line(SO_PROPERTY_AVI_STREAM_START, 0),
                          Line(SO_PROPERTY_AVI_STREAM_LENGTH, 60),
                          Line(SO_PROPERTY_AVI_STREAM_SAMPLE_SIZE, 0)};

// The first `count` lines of a stream header's seven.
Lines FirstOf(const Lines& lines, size_t count) { return Lines(lines.begin(), lines.begin() + count); }

// Each case lists what is expected with the option on; the test derives the list for the option
// off from it. An empty list means that the file yields none of these fields.
std::vector<PropertyCase> AviFieldCases()
{
    // 24 characters and a line feed, 26 bytes with the zero that Z adds. A file that ends after
    // "SAT" leaves 26 - 3 = 23 unread, the number reported as cut. The recorder shows the line
    // feed as \x{A}.
    const std::string dateText = "SAT JAN 02 10:20:30 2010\n";
    // Cutting a chunk's data before Chunk() gives a chunk that declares the shorter size; cutting
    // the finished file leaves the declared sizes too large. In FileEndsInsideTheStreamHeader, 12
    // + 12 + 12 + 8 are the headers of form, two lists and chunk, and of the 26 bytes left the
    // scale ends at 24, so the rate is cut. Codes are read with their first byte highest: 01 00 00
    // 00 becomes 0x01000000, while numbers are little-endian.
    return {
        {"VideoAudioAndTextStreams",
         AviFile(kAvih + kVideoStream + kAudioStream + TextStream("Subs")),
         Then(Then(Then(kAvihLines, kVideoLines), kAudioLines), Then(kTextLines, {R"(172 "Subs")"}))},
        {"OneStreamWithOpenDmlAndDate",
         AviFile(kAvih + kVideoStream + Odml(100000) + Chunk("IDIT", Z(dateText))),
         Then(Then(kAvihLines, kVideoLines),
              {Line(SO_PROPERTY_AVI_ODML_TOTAL_FRAMES, 100000), std::to_string(SO_PROPERTY_AVI_DATE_TIME) + R"( "SAT JAN 02 10:20:30 2010\x{A}")"})},
        {"FourStreams",
         AviFile(kAvih + kVideoStream + kAudioStream + kAudioStream + kVideoStream),
         Then(Then(Then(Then(kAvihLines, kVideoLines), kAudioLines), kAudioLines), kVideoLines)},
        // The module passes the values as stored; what they mean is the host's.
        {"ScaleAndRateZeroAsStored",
         AviFile(Strl(Chunk("strh", StrhFull("vids", "DIB ", 0, 0, 0, 10, 0)))),
         {Line(SO_PROPERTY_AVI_STREAM_TYPE, FourCc("vids")), Line(SO_PROPERTY_AVI_STREAM_HANDLER, FourCc("DIB ")),
          Line(SO_PROPERTY_AVI_STREAM_SCALE, 0), Line(SO_PROPERTY_AVI_STREAM_RATE, 0),
          Line(SO_PROPERTY_AVI_STREAM_START, 0), Line(SO_PROPERTY_AVI_STREAM_LENGTH, 10),
          Line(SO_PROPERTY_AVI_STREAM_SAMPLE_SIZE, 0)}},
        {"OpenDmlHeaderOfThreeBytesIsNotRead",
         AviFile(List("odml", Chunk("dmlh", Le32(7).substr(0, 3)))),
         {}},
        {"OpenDmlHeaderOutsideOdmlIsNotRead", AviFile(Chunk("dmlh", Le32(7))), {}},
        {"DateOutsideTheHeaderListIsNotRead", Riff("AVI ", Chunk("IDIT", Z("MON"))), {}},
        // Short chunks: the fields inside are reported, none past the end.
        {"MainHeaderOfTwentyBytes",
         AviFile(Chunk("avih", AvihFull(40000, 250, 2, 320, 240).substr(0, 20))),
         {Line(SO_PROPERTY_AVI_MICROSECONDS_PER_FRAME, 40000), Line(SO_PROPERTY_AVI_TOTAL_FRAMES, 250)}},
        {"MainHeaderOfThirtySixBytes",
         AviFile(Chunk("avih", AvihFull(40000, 250, 2, 320, 240).substr(0, 36))),
         {"203 = 320", Line(SO_PROPERTY_AVI_MICROSECONDS_PER_FRAME, 40000), Line(SO_PROPERTY_AVI_TOTAL_FRAMES, 250),
          Line(SO_PROPERTY_AVI_STREAM_COUNT, 2)}},
        {"StreamHeaderOfThreeBytes", AviFile(Strl(Chunk("strh", kVideoStrh.substr(0, 3)))), {}},
        {"StreamHeaderOfSevenBytesHasItsType",
         AviFile(Strl(Chunk("strh", kVideoStrh.substr(0, 7)))),
         FirstOf(kVideoStrhLines, 1)},
        {"StreamHeaderOfTwentySevenBytes",
         AviFile(Strl(Chunk("strh", kVideoStrh.substr(0, 27)))),
         FirstOf(kVideoStrhLines, 3)},
        {"StreamHeaderOfFortyEightBytes",
         AviFile(Strl(Chunk("strh", kVideoStrh.substr(0, 48)))),
         kVideoStrhLines},
        {"StreamHeaderOfFortySevenBytes",
         AviFile(Strl(Chunk("strh", kVideoStrh.substr(0, 47)))),
         FirstOf(kVideoStrhLines, 6)},
        {"VideoFormatOfSixteenBytesHasNoCompression",
         AviFile(Strl(Chunk("strh", kVideoStrh) + Chunk("strf", kVideoStrf.substr(0, 16)))),
         Then(kVideoStrhLines, FirstOf(kVideoStrfLines, 3))},
        {"AudioFormatOfFourteenBytesHasNoBits",
         AviFile(Strl(Chunk("strh", kAudioStrh) +
                      Chunk("strf", StrfAudioFull(0x55, 2, 44100, 16000, 1, 0).substr(0, 14)))),
         FirstOf(kAudioLines, 12)},
        {"AudioFormatOfTwoBytesHasItsTag",
         AviFile(Strl(Chunk("strh", kAudioStrh) + Chunk("strf", Le16(0x55)))),
         Then(FirstOf(kAudioLines, 7), {Line(SO_PROPERTY_AVI_AUDIO_FORMAT_TAG, 0x55)})},
        // The file ends inside the stream header's rate.
        {"FileEndsInsideTheStreamHeader",
         AviFile(Strl(Chunk("strh", kVideoStrh))).substr(0, 12 + 12 + 12 + 8 + 26),
         FirstOf(kVideoStrhLines, 3)},
        {"FileEndsInsideTheDate",
         AviFile(Chunk("IDIT", Z(dateText))).substr(0, 12 + 12 + 8 + 3),
         {std::to_string(SO_PROPERTY_AVI_DATE_TIME) + R"( "SAT")", Line(SO_PROPERTY_TEXT_CUT, 23)}},
        // Only a list's first stream header gives its fields; a second one of
        // another type neither sets the type nor adds fields.
        {"SecondStreamHeaderGivesNothing",
         AviFile(Strl(Chunk("strh", kVideoStrh) + Chunk("strh", kAudioStrh) + Chunk("strf", kVideoStrf))),
         kVideoLines},
        // A first stream header of type 0 gives its fields; the type of the
        // next one still chooses the format, as without the option.
        {"StreamHeaderOfTypeZeroThenAudio",
         AviFile(Strl(Chunk("strh", Fill(56)) + Chunk("strh", kAudioStrh) +
                      Chunk("strf", StrfAudioFull(0x55, 2, 44100, 16000, 1, 0)))),
         Then({Line(SO_PROPERTY_AVI_STREAM_TYPE, 0), Line(SO_PROPERTY_AVI_STREAM_HANDLER, 0),
               Line(SO_PROPERTY_AVI_STREAM_SCALE, 0), Line(SO_PROPERTY_AVI_STREAM_RATE, 0),
               Line(SO_PROPERTY_AVI_STREAM_START, 0), Line(SO_PROPERTY_AVI_STREAM_LENGTH, 0),
               Line(SO_PROPERTY_AVI_STREAM_SAMPLE_SIZE, 0)},
              Lines(kAudioLines.begin() + 7, kAudioLines.end()))},
        // A format code that is not letters (uncompressed RGB is 0; a code
        // stored with a zero byte) reaches the host unchanged.
        {"CodesThatAreNotLetters",
         AviFile(Strl(Chunk("strh", StrhFull("vids", Bytes("\x01\0\0\0", 4), 1, 30, 0, 3, 0)) +
                      Chunk("strf", StrfVideoFull(2, 2, 32, Bytes(4, '\0'))))),
         {Line(SO_PROPERTY_AVI_STREAM_TYPE, FourCc("vids")), Line(SO_PROPERTY_AVI_STREAM_HANDLER, 0x01000000),
          Line(SO_PROPERTY_AVI_STREAM_SCALE, 1), Line(SO_PROPERTY_AVI_STREAM_RATE, 30),
          Line(SO_PROPERTY_AVI_STREAM_START, 0), Line(SO_PROPERTY_AVI_STREAM_LENGTH, 3),
          Line(SO_PROPERTY_AVI_STREAM_SAMPLE_SIZE, 0), "203 = 2", "204 = 2", Line(SO_PROPERTY_AVI_VIDEO_BIT_COUNT, 32),
          Line(SO_PROPERTY_AVI_VIDEO_COMPRESSION, 0)}},
    };
}

class AviFields : public testing::TestWithParam<PropertyCase> {};

// Reads the same file twice, so a field that appears without the option fails as surely as one
// that is missing with it.
TEST_P(AviFields, FieldsComeOnlyWithTheOption)
{
    const PropertyCase& c = GetParam();
    {
        // The inner block ends this object's life before the one below is made, so the two
        // settings never overlap.
        ExtendedPropertiesOption off;
        EXPECT_EQ(RunDocument(DirectEntryPoints(), c.file, VW_FILE_ID_AVI).properties(), BaseLines(c.expected))
            << "option off";
    }
    ExtendedPropertiesOption on(1);
    EXPECT_EQ(RunDocument(DirectEntryPoints(), c.file, VW_FILE_ID_AVI).properties(), AfterTheForm(c.expected))
        << "option on";
}

// The case names become part of the test names, so each must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AviFields, testing::ValuesIn(AviFieldCases()), CaseName());

} // namespace
} // namespace riffmeta::test
