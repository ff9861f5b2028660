// The formats behind their one interface, each row of the table as the tool
// makes it: framing that does not depend on how the results were batched,
// the empty run, the error line that every format leaves to RenderFile, and
// --fields as each format takes it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "fields.h"
#include "format.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::host::test {
namespace {

// The kind follows from the text: an empty text makes a number, so a text property with an empty
// value cannot be made here.
Property Prop(uint32_t number, uint32_t value, std::string text = {})
{
    Property p;
    p.number = number;
    p.kind = text.empty() ? PropertyKind::Number : PropertyKind::Text;
    p.value = value;
    p.text = std::move(text);
    p.charSet = SO_CHARSET_DEFAULT;
    p.encoding = "UTF-8";
    return p;
}

// Builds a result as if the file had been read, without touching a disk. Both sizes are 100, so
// the rows expected below show 100 and no truncation.
FileResult Read(std::string path, int16_t type, std::vector<Property> properties)
{
    FileResult result;
    result.path = std::move(path);
    Identification id;
    id.fileType = type;
    id.fileSize = 100;
    id.declaredSize = 100;
    result.identification = id;
    result.properties = std::move(properties);
    // The properties have to be in the result, and the type known, before they are placed. For
    // clip.avi this is what ties the second frame_width, 32, to stream 1, while the first, 64,
    // stays outside what stream1.frame_width selects.
    PlaceProperties(type == VW_FILE_ID_AVI, result.properties);
    result.trace.push_back("SOPutSpecialCharX(...)");
    return result;
}

// Goes through Fail rather than setting the text alone, so the kind is there too: the CSV shows it
// as not_found in its error_kind column.
FileResult Failed(std::string path)
{
    FileResult result;
    result.path = std::move(path);
    result.Fail(Error{"cannot open: No such file or directory", ErrorKind::kNotFound, 2});
    return result;
}

// A read AVI with a stream, a failure, and a WAVE: in input order.
std::vector<FileResult> ThreeFiles()
{
    // Frame sizes come twice so that a field filter has to tell them apart, and the title holds a
    // comma and quotes so that the CSV has to quote it.
    return {Read("clip.avi", VW_FILE_ID_AVI,
                 {Prop(SO_PROPERTY_FRAME_WIDTH, 64), Prop(SO_PROPERTY_FRAME_HEIGHT, 48), Prop(SO_PROPERTY_FRAME_WIDTH, 32),
                  Prop(SO_PROPERTY_FRAME_HEIGHT, 24),
                  Prop(SO_PROPERTY_STREAM_NAME, 0, "Camera"), Prop(SO_PROPERTY_TITLE, 0, "One, \"two\"")}),
            Failed("gone.wav"),
            Read("tone.wav", VW_FILE_ID_WAVE, {Prop(SO_PROPERTY_CHANNELS, 2), Prop(SO_PROPERTY_TITLE, 0, "Tone")})};
}

// What the format writes through a DescriptorWriter when the rendered
// results reach it in the pieces `cuts` makes (each a count of results;
// 0 is an empty piece, as a batch of skipped files gives).
std::string Written(Format& format, const std::vector<FileResult>& results, const std::vector<size_t>& cuts,
                    std::string* errors = nullptr)
{
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    {
        // The writer works on the descriptor beneath `file`. Nothing is written through the FILE
        // itself, so no stdio buffer can mix with the output.
        DescriptorWriter writer(fileno(file));
        format.Begin(writer);
        size_t next = 0;
        for (size_t count : cuts) {
            std::string out, err;
            // The bound on `next` keeps a cut that is too large from running past the results. A
            // count of 0 still reaches Frame below, with an empty text.
            for (size_t i = 0; i < count && next < results.size(); ++i) RenderFile(format, results[next++], out, err);
            format.Frame(out, writer);
            if (errors != nullptr) *errors += err;
        }
        // The cuts have to add up to the whole input, as {0, 2, 1} does for three results;
        // otherwise a test would compare shortened output.
        EXPECT_EQ(next, results.size());
        EXPECT_EQ(format.End(writer), 0);
        EXPECT_TRUE(writer.Flush());
    }
    std::string text;
    // Flush has succeeded and the writer is gone by now. The rewind is needed because writing left
    // the shared file offset at the end.
    std::rewind(file);
    char block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
    std::fclose(file);
    return text;
}

std::string Name(const FormatChoice& choice) { return choice.option.empty() ? "readable" : std::string(choice.option); }

TEST(Format, EachFramesTheSameWhateverTheBatches)
{
    const FieldFilter fields = FieldFilter::Parse("title,stream1.frame_width").value();
    for (const FormatChoice& choice : Formats()) {
        // Both runs are pointers, so the null one needs its type spelled out for the list to be
        // deduced.
        for (const FieldFilter* given : {static_cast<const FieldFilter*>(nullptr), &fields}) {
            if (given != nullptr && choice.fields == FieldsUse::Refused) continue;
            SCOPED_TRACE(Name(choice) + (given != nullptr ? " --fields" : ""));
            // All three results in one piece are the reference. Each run makes a new format, so no
            // framing state carries over from one to the next.
            std::string whole = Written(*MakeFormat(choice, given), ThreeFiles(), {3});
            EXPECT_FALSE(whole.empty());
            // Empty pieces come first, between and last: a separator written once per piece
            // instead of once per object would show up here.
            for (const std::vector<size_t>& cuts : std::vector<std::vector<size_t>>{{1, 1, 1}, {0, 1, 0, 2, 0}, {2, 1}})
                EXPECT_EQ(Written(*MakeFormat(choice, given), ThreeFiles(), cuts), whole);
        }
    }
}

TEST(Format, AnEmptyRunIsAWholeDocument)
{
    const std::vector<std::pair<std::string_view, std::string_view>> expected = {
        {"", ""}, {"json", "[]\n"}, {"jsonl", ""}, {"csv", "path,type,size,truncated,properties_dropped,cut,incomplete,error,error_kind\r\n"},
        {"trace", ""}};
    // The loop indexes both tables together, so unequal lengths must stop the test before it
    // starts.
    ASSERT_EQ(Formats().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(Formats()[i].option, expected[i].first);
        EXPECT_EQ(Written(*MakeFormat(Formats()[i], nullptr), {}, {0, 0}), expected[i].second) << expected[i].first;
    }
    const FieldFilter fields = FieldFilter::Parse("title").value();
    // No piece at all, so Begin and End alone have to produce the header, with the selected field
    // as its last column.
    EXPECT_EQ(Written(*MakeCsvFormat(&fields), {}, {}), "path,type,size,truncated,properties_dropped,cut,incomplete,error,error_kind,title\r\n");
}

TEST(Format, AFailureIsItsErrorLineAndTheTableFormsShowIt)
{
    for (const FormatChoice& choice : Formats()) {
        SCOPED_TRACE(Name(choice));
        std::string errors;
        std::string out = Written(*MakeFormat(choice, nullptr), {Failed("gone.wav")}, {1}, &errors);
        EXPECT_EQ(errors, "riffmeta: gone.wav: cannot open: No such file or directory\n");
        // The JSON forms and the CSV account for every input; readable and trace only for files read.
        const bool table = choice.option == "json" || choice.option == "jsonl" || choice.option == "csv";
        EXPECT_EQ(out.find("gone.wav") != std::string::npos, table) << out;
    }
}

TEST(Format, TheJsonDocumentHoldsEveryObjectInOrder)
{
    // The first piece is empty, so the opening bracket must come out right before any object
    // exists, and no comma may precede the first one.
    std::string text = Written(*MakeJsonFormat(nullptr), ThreeFiles(), {0, 2, 1});
    nlohmann::json document = nlohmann::json::parse(text);
    ASSERT_EQ(document.size(), 3u);
    EXPECT_EQ(document[0]["path"], "clip.avi");
    EXPECT_EQ(document[1]["ok"], false);
    EXPECT_EQ(document[2]["path"], "tone.wav");
    EXPECT_EQ(text.substr(0, 4), "[\n{\n");
    EXPECT_EQ(text.substr(text.size() - 4), "}\n]\n");
}

TEST(Format, FieldsAreTakenAsEachFormatTakesThem)
{
    const FieldFilter fields = FieldFilter::Parse("title,stream1.frame_width").value();
    std::string readable = Written(*MakeFormat(Formats()[0], &fields), ThreeFiles(), {3});
    // The failed file leaves no trace here, and the frame sizes that --fields does not name are
    // gone, including the 64 that belongs to no stream.
    EXPECT_EQ(readable, "clip.avi\n  type: avi (avi, 1701)\n  size: 100 bytes\n  stream 1:\n    frame_width: 32\n"
                        "  title: One, \"two\"\n\ntone.wav\n  type: wave (wave, 1700)\n  size: 100 bytes\n"
                        "  title: Tone\n\n");
    for (const FormatChoice& choice : Formats()) {
        SCOPED_TRACE(Name(choice));
        if (choice.option == "jsonl") {
            std::string text = Written(*MakeFormat(choice, &fields), ThreeFiles(), {3});
            // Each object takes one line, so the text up to the first newline parses by itself.
            // Its frame_width precedes the title although --fields names the title first; the CSV
            // columns below do follow the order of --fields.
            nlohmann::json first = nlohmann::json::parse(text.substr(0, text.find('\n')));
            ASSERT_EQ(first["properties"].size(), 2u);
            EXPECT_EQ(first["properties"][0]["name"], "frame_width");
            EXPECT_EQ(first["properties"][0]["stream"], 1);
            EXPECT_EQ(first["properties"][1]["name"], "title");
        }
        if (choice.option == "csv") {
            EXPECT_EQ(Written(*MakeFormat(choice, &fields), ThreeFiles(), {3}),
                      "path,type,size,truncated,properties_dropped,cut,incomplete,error,error_kind,title,stream1.frame_width\r\n"
                      "clip.avi,avi,100,false,0,,,,,\"One, \"\"two\"\"\",32\r\n"
                      "gone.wav,,,false,0,,,cannot open: No such file or directory,not_found,,\r\n"
                      "tone.wav,wave,100,false,0,,,,,Tone,\r\n");
        }
        // Only the trace needs the module's calls kept, and --fields does not
        // apply to it; a format wrapped for --fields keeps what it needs.
        EXPECT_EQ(MakeFormat(choice, nullptr)->keepsTrace(), choice.option == "trace");
        EXPECT_EQ(choice.fields == FieldsUse::Refused, choice.option == "trace");
        // Fails only when a format other than the trace claims to need the calls once it is
        // wrapped; the trace itself is checked after the loop.
        EXPECT_FALSE(FilterFields(MakeFormat(choice, nullptr), fields)->keepsTrace() && choice.option != "trace");
    }
    EXPECT_TRUE(FilterFields(MakeTraceFormat(nullptr), fields)->keepsTrace());
}

} // namespace
} // namespace riffmeta::host::test
