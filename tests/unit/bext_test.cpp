// With option 113 set, a WAVE form's Broadcast Wave ("bext") chunk gives its
// fields and an "iXML" chunk its text, each only while it lies inside its
// chunk, the form and the file. Without the option neither chunk is read.
#include <gtest/gtest.h>

#include "direct_entry_points.h"
#include "foundation_support.h"
#include "property_cases.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

std::string Number(uint32_t property, uint64_t value)
{
    return std::to_string(property) + " = " + std::to_string(value);
}
std::string Text(uint32_t property, const std::string& text) { return std::to_string(property) + " \"" + text + "\""; }
std::string Cut(uint32_t unread) { return Number(SO_PROPERTY_TEXT_CUT, unread); }

Lines operator+(Lines lines, const Lines& tail)
{
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
}

// Bytes 0x00 to 0x3F, and their hex digits.
Bytes CountingUmid()
{
    Bytes umid;
    for (int i = 0; i < 64; ++i) umid += static_cast<char>(i);
    return umid;
}
std::string CountingUmidHex()
{
    std::string hex;
    for (int i = 0; i < 64; ++i) hex += "0123456789ABCDEF"[i >> 4] + std::string(1, "0123456789ABCDEF"[i & 0xF]);
    return hex;
}

// A version 2 chunk with every field set: loudness -23.00 LUFS, range 5.60
// LU, true peak -1.00 dBTP, momentary -18.00, short-term -20.00.
BextFields Full()
{
    BextFields f;
    f.description = "Scene 12 take 3";
    f.originator = "Field Recorder";
    f.originatorReference = "USREF0001";
    f.originationDate = "2026-12-25";
    f.originationTime = "18:45:00";
    f.timeReference = 5000000000; // past 32 bits
    f.version = 2;
    f.umid = CountingUmid();
    f.loudness[0] = static_cast<uint16_t>(-2300);
    f.loudness[1] = 560;
    f.loudness[2] = static_cast<uint16_t>(-100);
    f.loudness[3] = static_cast<uint16_t>(-1800);
    f.loudness[4] = static_cast<uint16_t>(-2000);
    f.reserved = Fill(180, 'r'); // never read
    f.codingHistory = "A=PCM,F=48000,W=24,M=stereo";
    return f;
}
const Lines kFullLines = {
    Text(SO_PROPERTY_DESCRIPTION, "Scene 12 take 3"),
    Text(SO_PROPERTY_ORIGINATOR, "Field Recorder"),
    Text(SO_PROPERTY_ORIGINATOR_REFERENCE, "USREF0001"),
    Text(SO_PROPERTY_ORIGINATION_DATE, "2026-12-25"),
    Text(SO_PROPERTY_ORIGINATION_TIME, "18:45:00"),
    Number(SO_PROPERTY_TIME_REFERENCE, 5000000000),
    Number(SO_PROPERTY_BWF_VERSION, 2),
    Text(SO_PROPERTY_UMID, CountingUmidHex()),
    Number(SO_PROPERTY_LOUDNESS_VALUE, 0x10000 - 2300),
    Number(SO_PROPERTY_LOUDNESS_RANGE, 560),
    Number(SO_PROPERTY_MAX_TRUE_PEAK_LEVEL, 0x10000 - 100),
    Number(SO_PROPERTY_MAX_MOMENTARY_LOUDNESS, 0x10000 - 1800),
    Number(SO_PROPERTY_MAX_SHORT_TERM_LOUDNESS, 0x10000 - 2000),
    Text(SO_PROPERTY_CODING_HISTORY, "A=PCM,F=48000,W=24,M=stereo"),
};
const Bytes kFmt = Chunk("fmt ", Fmt(2, 48000));
const Lines kFmtLines = {"224 = 2",
                         "225 = 48000",
                         Number(SO_PROPERTY_FORMAT_TAG, 1),
                         Number(SO_PROPERTY_BYTE_RATE, 192000),
                         Number(SO_PROPERTY_BLOCK_ALIGN, 4),
                         Number(SO_PROPERTY_BITS_PER_SAMPLE, 16)};
// Follows the chunk under test: its text shows that the walk went on at
// the chunk's end, and that nothing past that end was read as a field.
const Bytes kAfter = List("INFO", Chunk("INAM", Z("After")));
const Lines kAfterLines = {R"(187 "After")"};

Bytes Wave(const Bytes& chunks) { return Riff("WAVE", kFmt + chunks + kAfter); }

std::vector<PropertyCase> BroadcastCases()
{
    BextFields v0 = Full();
    v0.version = 0; // its UMID and loudness bytes are reserved: not read
    BextFields v1 = Full();
    v1.version = 1;
    v1.codingHistory = "A=PCM,F=48000,W=16,M=mono\r\nA=ANALOGUE\r\n";
    BextFields empty; // as ffmpeg writes a chunk with no metadata given
    empty.version = 1;
    BextFields full;
    full.description = std::string(256, 'D');
    full.originator = std::string(32, 'O');
    full.originatorReference = std::string(32, 'R');
    full.originationDate = "2026-12-25";
    full.originationTime = "18:45:00";
    full.timeReference = 48000;
    BextFields historyAfterZero = Full();
    historyAfterZero.codingHistory = Z("A=PCM") + "stale" + Fill(3);
    const Lines fixed = {kFullLines.begin(), kFullLines.begin() + 5};
    const Lines v0Lines = fixed + Lines{Number(SO_PROPERTY_TIME_REFERENCE, 5000000000),
                                        Number(SO_PROPERTY_BWF_VERSION, 0), kFullLines.back()};
    return {
        {"Version2WithLoudness", Wave(Chunk("bext", BextData(Full()))), kFmtLines + kFullLines + kAfterLines},
        {"Version0HasNoUmidOrLoudness", Wave(Chunk("bext", BextData(v0))), kFmtLines + v0Lines + kAfterLines},
        {"Version1HasItsUmid", Wave(Chunk("bext", BextData(v1))),
         kFmtLines + fixed +
             Lines{Number(SO_PROPERTY_TIME_REFERENCE, 5000000000), Number(SO_PROPERTY_BWF_VERSION, 1),
                   Text(SO_PROPERTY_UMID, CountingUmidHex()),
                   Text(SO_PROPERTY_CODING_HISTORY, R"(A=PCM,F=48000,W=16,M=mono\x{D}\x{A}A=ANALOGUE\x{D}\x{A})")} +
             kAfterLines},
        {"EmptyTextsAreNotEmitted", Wave(Chunk("bext", BextData(empty))),
         kFmtLines +
             Lines{Number(SO_PROPERTY_TIME_REFERENCE, 0), Number(SO_PROPERTY_BWF_VERSION, 1),
                   Text(SO_PROPERTY_UMID, std::string(128, '0'))} +
             kAfterLines},
        {"TextsThatFillTheirFieldsEndThere", Wave(Chunk("bext", BextData(full))),
         kFmtLines +
             Lines{Text(SO_PROPERTY_DESCRIPTION, std::string(256, 'D')),
                   Text(SO_PROPERTY_ORIGINATOR, std::string(32, 'O')),
                   Text(SO_PROPERTY_ORIGINATOR_REFERENCE, std::string(32, 'R')),
                   Text(SO_PROPERTY_ORIGINATION_DATE, "2026-12-25"), Text(SO_PROPERTY_ORIGINATION_TIME, "18:45:00"),
                   Number(SO_PROPERTY_TIME_REFERENCE, 48000), Number(SO_PROPERTY_BWF_VERSION, 0)} +
             kAfterLines},
        {"CodingHistoryEndsAtItsFirstZero", Wave(Chunk("bext", BextData(historyAfterZero))),
         kFmtLines + Lines{kFullLines.begin(), kFullLines.end() - 1} +
             Lines{Text(SO_PROPERTY_CODING_HISTORY, "A=PCM")} + kAfterLines},
        // Field recorders write it before the format; tools that add it
        // later, after the sample data.
        {"AfterTheSampleData", Riff("WAVE", kFmt + Chunk("data", Fill(64)) + Chunk("bext", BextData(Full())) + kAfter),
         kFmtLines + Lines{Number(SO_PROPERTY_DATA_SIZE, 64)} + kFullLines + kAfterLines},
        {"InsideAListIsNotTheFormsChunk", Wave(List("INFO", Chunk("bext", BextData(Full())))), kFmtLines + kAfterLines},
        // The file ends inside the originator: the text as far as it goes,
        // marked as cut; nothing after it.
        {"FileEndsInsideAText", (Riff("WAVE", kFmt + Chunk("bext", BextData(Full())))).substr(0, 12 + 24 + 8 + 256 + 5),
         kFmtLines + Lines{kFullLines[0], Text(SO_PROPERTY_ORIGINATOR, "Field"), Cut(27)}},
        {"FileEndsInsideTheTimeReference",
         (Riff("WAVE", kFmt + Chunk("bext", BextData(Full())))).substr(0, 12 + 24 + 8 + 342), kFmtLines + fixed},
        {"FileEndsInsideTheUmid", (Riff("WAVE", kFmt + Chunk("bext", BextData(Full())))).substr(0, 12 + 24 + 8 + 400),
         kFmtLines + Lines{kFullLines.begin(), kFullLines.begin() + 7}},
        // A form that ends before its chunk does: read no further than it.
        {"FormEndsInsideTheCodingHistory",
         RiffSized("WAVE", 4 + 24 + 8 + 605, kFmt + Chunk("bext", BextData(Full())) + kAfter),
         kFmtLines + Lines{kFullLines.begin(), kFullLines.end() - 1} +
             Lines{Text(SO_PROPERTY_CODING_HISTORY, "A=P"), Cut(24)}},
    };
}

// A chunk of the full version 2 fields whose declared size ends at `size`:
// the fields wholly before it, a text cut by it as far as it goes (not
// marked: the chunk says it ends there), no number that it cuts.
struct ShortChunk {
    uint32_t size;
    size_t wholeLines; // of kFullLines
    const char* cutText = nullptr;
};
const ShortChunk kShortChunks[] = {
    {0, 0},           {10, 0, "Scene 12 t"},
    {256, 1},         {260, 1, "Fiel"},
    {338, 5},         {345, 5},
    {346, 6},         {347, 6},
    {348, 7},         {411, 7},
    {412, 8},         {413, 8},
    {414, 9},         {421, 12},
    {422, 13},        {602, 13},
    {605, 13, "A=P"},
};

std::vector<PropertyCase> ShortChunkCases()
{
    static std::vector<std::string> names;
    names.clear();
    std::vector<PropertyCase> cases;
    const Bytes data = BextData(Full());
    for (const ShortChunk& c : kShortChunks) names.push_back("ChunkOf" + std::to_string(c.size) + "Bytes");
    for (size_t i = 0; i < std::size(kShortChunks); ++i) {
        const ShortChunk& c = kShortChunks[i];
        Lines expected = kFmtLines + Lines{kFullLines.begin(), kFullLines.begin() + c.wholeLines};
        if (c.cutText != nullptr) {
            // The text's property: the line of the next field, up to its quote.
            const std::string& next = kFullLines[c.wholeLines];
            expected.push_back(next.substr(0, next.find('"') + 1) + c.cutText + "\"");
        }
        cases.push_back({names[i].c_str(), Wave(Chunk("bext", data.substr(0, c.size))), expected + kAfterLines});
    }
    return cases;
}

std::vector<PropertyCase> IxmlCases()
{
    const std::string xml = "<?xml version=\"1.0\"?><BWFXML><PROJECT>Film</PROJECT><SCENE>12</SCENE></BWFXML>";
    auto ixml = [](const std::string& text) { return Text(SO_PROPERTY_IXML, text); };
    const std::string shown =
        R"(<?xml version=\x{22}1.0\x{22}?><BWFXML><PROJECT>Film</PROJECT><SCENE>12</SCENE></BWFXML>)";
    return {
        {"IxmlAsItStands", Wave(Chunk("iXML", xml)), kFmtLines + Lines{ixml(shown)} + kAfterLines},
        // Writers pad it with zero bytes to leave room for edits.
        {"IxmlPaddingIsDropped", Wave(Chunk("iXML", xml + Fill(100))), kFmtLines + Lines{ixml(shown)} + kAfterLines},
        {"IxmlBesideBext", Wave(Chunk("bext", BextData(Full())) + Chunk("iXML", xml)),
         kFmtLines + kFullLines + Lines{ixml(shown)} + kAfterLines},
        {"IxmlCutByTheFile", Riff("WAVE", kFmt + ChunkSized("iXML", 1000, "<BWFXML>")),
         kFmtLines + Lines{ixml("<BWFXML>"), Cut(992)}},
    };
}

class Broadcast : public testing::TestWithParam<PropertyCase> {};

TEST_P(Broadcast, FieldsComeOnlyWithTheOption)
{
    const PropertyCase& c = GetParam();
    {
        ExtendedPropertiesOption off;
        EXPECT_EQ(RunDocument(DirectEntryPoints(), c.file, c.fileId).properties(), BaseLines(c.expected))
            << "option off";
    }
    ExtendedPropertiesOption on(1);
    EXPECT_EQ(RunDocument(DirectEntryPoints(), c.file, c.fileId).properties(), AfterTheForm(c.expected)) << "option on";
}

INSTANTIATE_TEST_SUITE_P(Cases, Broadcast, testing::ValuesIn(BroadcastCases()), CaseName());
INSTANTIATE_TEST_SUITE_P(ShortChunks, Broadcast, testing::ValuesIn(ShortChunkCases()), CaseName());
INSTANTIATE_TEST_SUITE_P(Ixml, Broadcast, testing::ValuesIn(IxmlCases()), CaseName());

} // namespace
} // namespace riffmeta::test
