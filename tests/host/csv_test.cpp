// --csv and --fields below the command line: RFC 4180 fields, the columns of
// a file's properties, rows under a --fields header, the table that holds
// rows until its header is known (in memory and spilled to a file), and the
// parsing of field lists.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "csv.h"
#include "fields.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::host::test {
namespace {

Property Text(uint32_t number, std::string text)
{
    Property p;
    p.number = number;
    p.kind = PropertyKind::Text;
    p.text = std::move(text);
    return p;
}

Property Number(uint32_t number, uint32_t value)
{
    Property p;
    p.number = number;
    p.kind = PropertyKind::Number;
    p.value = value;
    return p;
}

FileResult Read(std::string path, int16_t type, std::vector<Property> properties, uint64_t size = 100)
{
    FileResult result;
    result.path = std::move(path);
    Identification id;
    id.fileType = type;
    id.fileSize = size;
    id.declaredSize = 100;
    id.truncated = size < 100;
    result.identification = id;
    result.properties = std::move(properties);
    PlaceProperties(type == VW_FILE_ID_AVI, result.properties);
    return result;
}

// Two AVI streams with names, a repeated text, and a WAVE file.
const FileResult kAvi = Read("clip.avi", VW_FILE_ID_AVI,
                             {Number(SO_PROPERTY_FRAME_WIDTH, 64), Number(SO_PROPERTY_FRAME_HEIGHT, 48),
                              Number(SO_PROPERTY_FRAME_WIDTH, 64), Number(SO_PROPERTY_FRAME_HEIGHT, 48),
                              Text(SO_PROPERTY_STREAM_NAME, "Camera"), Number(SO_PROPERTY_CHANNELS, 1),
                              Number(SO_PROPERTY_SAMPLE_RATE, 22050), Text(SO_PROPERTY_TITLE, "One"),
                              Text(SO_PROPERTY_TITLE, "Two, \"quoted\"")});
const FileResult kWave = Read(
    "a\nb.wav", VW_FILE_ID_WAVE,
    {Number(SO_PROPERTY_CHANNELS, 2), Number(SO_PROPERTY_SAMPLE_RATE, 44100), Text(SO_PROPERTY_ARTIST, "Zoë")}, 90);

TEST(Csv, FieldsAreQuotedOnlyWhenTheyMustBe)
{
    struct Case {
        std::string text;
        std::string field;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"crlf\r\nnext", "\"crlf\r\nnext\""},
        {"tab\there", "tab\there"},
        // What a terminal would obey goes out as U+FFFD: C0 controls, a CR
        // alone (it would move back over the row), DEL and C1.
        {"esc \x1B[2J bel\x07", "esc \xEF\xBF\xBD[2J bel\xEF\xBF\xBD"},
        {"cr\r", "\"cr\xEF\xBF\xBD\""},
        {std::string("nul\0 del\x7F csi\xC2\x9B nbsp\xC2\xA0", 22),
         "nul\xEF\xBF\xBD del\xEF\xBF\xBD csi\xEF\xBF\xBD nbsp\xC2\xA0"},
        // A cell a spreadsheet would run as a formula is text; a lone sign is not one.
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1+1", "'+1+1"},
        {"-2+3", "'-2+3"},
        // A negative number (a loudness value) stays a number.
        {"-23.0", "-23.0"},
        {"-327.68", "-327.68"},
        {"-1e-07", "-1e-07"},
        {"-1.", "'-1."},
        {"-1e", "'-1e"},
        {"-1-1", "'-1-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"=a,b", "\"'=a,b\""},
        {"-", "-"},
        {"=", "="},
        {"a=b", "a=b"},
        {"'=a", "'=a"},
        {"Zoë 🎵", "Zoë 🎵"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {" spaces kept ", " spaces kept "},
        {"\"\"", "\"\"\"\"\"\""},                             // quotes alone, side by side
        {"\xC3\xA9\"x\xC3", "\"\xC3\xA9\"\"x\xEF\xBF\xBD\""}, // runs between a quote and cut UTF-8
        {"cut \xE2\x82", "cut \xEF\xBF\xBD"},                 // one U+FFFD for a cut sequence, as in JSON
    };
    for (const Case& c : cases) {
        std::string out;
        AppendCsvField(out, c.text);
        EXPECT_EQ(out, c.field) << c.text;
    }
}

// The CSV of `results` through a CsvTable, as the tool writes it.
std::string Table(const std::vector<FileResult>& results, const FieldFilter* fields = nullptr,
                  size_t memoryBytes = CsvTable::kMemoryBytes)
{
    CsvTable table(fields, memoryBytes);
    for (const FileResult& result : results) {
        std::string record;
        AppendCsvRecord(record, result, fields);
        EXPECT_TRUE(table.Add(record));
    }
    std::string out;
    EXPECT_TRUE(table.Finish([&](std::string_view piece) { out += piece; }));
    return out;
}

FileResult Failed(std::string path, std::string error, ErrorKind kind, std::optional<uint64_t> size)
{
    FileResult result;
    result.path = std::move(path);
    result.Fail(Error{std::move(error), kind});
    result.size = size;
    return result;
}

// Three streams, as ffmpeg writes them, and a WAVE file with two format
// chunks: numbers in the same place twice.
const FileResult kThreeStreams = Read("three.avi", VW_FILE_ID_AVI,
                                      {Number(SO_PROPERTY_FRAME_WIDTH, 320), Number(SO_PROPERTY_FRAME_HEIGHT, 240),
                                       Number(SO_PROPERTY_FRAME_WIDTH, 320), Number(SO_PROPERTY_FRAME_HEIGHT, 240),
                                       Number(SO_PROPERTY_CHANNELS, 1), Number(SO_PROPERTY_SAMPLE_RATE, 22050),
                                       Number(SO_PROPERTY_CHANNELS, 2), Number(SO_PROPERTY_SAMPLE_RATE, 11025),
                                       Text(SO_PROPERTY_TITLE, "Clip")});
const FileResult kTwoFormats = Read("two-fmt.wav", VW_FILE_ID_WAVE,
                                    {Number(SO_PROPERTY_CHANNELS, 2), Number(SO_PROPERTY_SAMPLE_RATE, 44100),
                                     Number(SO_PROPERTY_CHANNELS, 1), Number(SO_PROPERTY_SAMPLE_RATE, 8000)});
// Read forward from a server without ranges until the budget stopped it.
const FileResult kIncomplete = [] {
    FileResult result = Read("remote.wav", VW_FILE_ID_WAVE, {Number(SO_PROPERTY_CHANNELS, 2)});
    result.incomplete = "read forward up to its budget of 1 MiB, not past byte 1048576";
    result.incompleteKind = "no_range_support";
    return result;
}();
const FileResult kMissing = Failed("gone.wav", "cannot open: No such file or directory", ErrorKind::kNotFound, std::nullopt);

TEST(Csv, AColumnHoldsOneValueOfOnePlaceWithOrWithoutFields)
{
    const std::string fixed = "path,type,size,truncated,properties_dropped,cut,incomplete,error,error_kind";
    struct Case {
        const char* fields; // nullptr: no --fields
        std::vector<FileResult> files;
        std::string csv;
    } cases[] = {
        {nullptr,
         {kThreeStreams, kMissing},
         fixed + ",frame_width,frame_height,stream1.frame_width,stream1.frame_height,stream2.channels,"
                 "stream2.sample_rate,stream3.channels,stream3.sample_rate,title\r\n"
                 "three.avi,avi,100,false,0,,,,,320,240,320,240,1,22050,2,11025,Clip\r\n"
                 "gone.wav,,,false,0,,,cannot open: No such file or directory,not_found,,,,,,,,,\r\n"},
        // A field selects its file-level column and every stream's.
        {"channels,frame_width",
         {kThreeStreams, kWave, kMissing},
         fixed + ",channels,stream2.channels,stream3.channels,frame_width,stream1.frame_width\r\n"
                 "three.avi,avi,100,false,0,,,,,,1,2,320,320\r\n"
                 "\"a\nb.wav\",wave,90,true,0,,,,,2,,,,\r\n"
                 "gone.wav,,,false,0,,,cannot open: No such file or directory,not_found,,,,,\r\n"},
        // A field no file has still names its column; a stream's field, that stream only.
        {"artist,stream3.sample_rate",
         {kThreeStreams},
         fixed + ",artist,stream3.sample_rate\r\nthree.avi,avi,100,false,0,,,,,,11025\r\n"},
        // A second format chunk: its numbers in columns of their own.
        {nullptr,
         {kTwoFormats},
         fixed + ",channels,sample_rate,channels.2,sample_rate.2\r\n"
                 "two-fmt.wav,wave,100,false,0,,,,,2,44100,1,8000\r\n"},
        {"sample_rate",
         {kTwoFormats, kThreeStreams},
         fixed + ",sample_rate,sample_rate.2,stream2.sample_rate,stream3.sample_rate\r\n"
                 "two-fmt.wav,wave,100,false,0,,,,,44100,8000,,\r\n"
                 "three.avi,avi,100,false,0,,,,,,,22050,11025\r\n"},
        // A file read but not to its end says why, with or without fields.
        {nullptr,
         {kIncomplete, kTwoFormats},
         fixed + ",channels,sample_rate,channels.2,sample_rate.2\r\n"
                 "remote.wav,wave,100,false,0,,no_range_support,,,2,,,\r\n"
                 "two-fmt.wav,wave,100,false,0,,,,,2,44100,1,8000\r\n"},
        {"channels", {kIncomplete}, fixed + ",channels\r\nremote.wav,wave,100,false,0,,no_range_support,,,2\r\n"},
        // Repeated texts stay joined; a failure whose size is known shows it.
        {"title,stream1.stream_name",
         {kAvi, Failed("short.wav", "too short for a RIFF header: 4 bytes", ErrorKind::kShort, 4)},
         fixed + ",title,stream1.stream_name\r\n"
                 "clip.avi,avi,100,false,0,,,,,\"One | Two, \"\"quoted\"\"\",Camera\r\n"
                 "short.wav,,4,false,0,,,too short for a RIFF header: 4 bytes,short,,\r\n"},
    };
    for (const Case& c : cases) {
        std::optional<FieldFilter> fields;
        if (c.fields != nullptr) {
            Result<FieldFilter> parsed = FieldFilter::Parse(c.fields);
            ASSERT_TRUE(parsed) << parsed.reason();
            fields = std::move(parsed.value());
        }
        for (size_t memoryBytes : {CsvTable::kMemoryBytes, size_t{1}})
            EXPECT_EQ(Table(c.files, fields ? &*fields : nullptr, memoryBytes), c.csv)
                << (c.fields ? c.fields : "(no fields)") << ", memory " << memoryBytes;
    }
}

TEST(Csv, TheTableNamesEveryColumnThatOccursInTheOrderFirstSeen)
{
    for (size_t memoryBytes : {CsvTable::kMemoryBytes, size_t{1}}) {
        CsvTable table(nullptr, memoryBytes);
        std::string records;
        AppendCsvRecord(records, kWave);
        ASSERT_TRUE(table.Add(records));
        records.clear();
        AppendCsvRecord(records, kAvi);
        AppendCsvRecord(records, kWave);
        ASSERT_TRUE(table.Add(records));
        EXPECT_EQ(table.spilled(), memoryBytes == 1);
        std::string out;
        ASSERT_TRUE(table.Finish([&](std::string_view piece) { out += piece; }));
        EXPECT_EQ(out, "path,type,size,truncated,properties_dropped,cut,incomplete,error,error_kind,channels,sample_rate,artist,"
                       "frame_width,frame_height,stream1.frame_width,stream1.frame_height,stream1.stream_name,"
                       "stream2.channels,stream2.sample_rate,title\r\n"
                       "\"a\nb.wav\",wave,90,true,0,,,,,2,44100,Zoë,,,,,,,,\r\n"
                       "clip.avi,avi,100,false,0,,,,,,,,64,48,64,48,Camera,1,22050,\"One | Two, \"\"quoted\"\"\"\r\n"
                       "\"a\nb.wav\",wave,90,true,0,,,,,2,44100,Zoë,,,,,,,,\r\n")
            << "memory " << memoryBytes;
    }
}

TEST(Csv, AnEmptyTableIsItsHeader)
{
    CsvTable table;
    std::string out;
    ASSERT_TRUE(table.Finish([&](std::string_view piece) { out += piece; }));
    EXPECT_EQ(out, "path,type,size,truncated,properties_dropped,cut,incomplete,error,error_kind\r\n");
}

TEST(Fields, ListsAndTheirErrors)
{
    Result<FieldFilter> good = FieldFilter::Parse("title,stream3.channels,property_300");
    ASSERT_TRUE(good) << good.reason();
    const FieldFilter& filter = good.value();
    EXPECT_TRUE(filter.Keeps(SO_PROPERTY_TITLE, {}));
    EXPECT_TRUE(filter.Keeps(300, {}));
    EXPECT_FALSE(filter.Keeps(SO_PROPERTY_ARTIST, {}));
    EXPECT_TRUE(filter.Keeps(SO_PROPERTY_CHANNELS, {PropertyScope::Stream, 3}));
    EXPECT_FALSE(filter.Keeps(SO_PROPERTY_CHANNELS, {PropertyScope::Stream, 2}));
    EXPECT_FALSE(filter.Keeps(SO_PROPERTY_CHANNELS, {PropertyScope::File, 0}));

    struct Case {
        const char* list;
        const char* reasonPart;
    } bad[] = {
        {"", "needs a list"},
        {"title,,artist", "an empty name"},
        {"titel", "unknown property 'titel' (known: artist, comments,"},
        {"title,title", "'title' is given twice"},
        {"stream1.title", "'title' is not a stream's property"},
        {"stream0.channels", "is not streamN.name"},
        {"streamx.channels", "is not streamN.name"},
        {"property_187", "unknown property 'property_187'"}, // has a name: "title"
        {"property_07", "unknown property"},
    };
    for (const Case& c : bad) {
        Result<FieldFilter> parsed = FieldFilter::Parse(c.list);
        ASSERT_FALSE(parsed) << c.list;
        EXPECT_NE(parsed.reason().find(c.reasonPart), std::string::npos) << c.list << ": " << parsed.reason();
    }
}

} // namespace
} // namespace riffmeta::host::test
