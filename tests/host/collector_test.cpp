// The SO routines as the module calls them: properties, the character set
// in force, notes on sequences that make no sense, the trace.

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "collector.h"
#include "csv.h"
#include "host_test_util.h"
#include "json.h"
#include "readable.h"
#include "reader.h"

namespace riffmeta::host::test {
namespace {

using Lines = std::vector<std::string>;

// A character set stays in force until the module sets another: texts after
// a Unicode comment are decoded as Unicode units if no call sets it back.
TEST(PropertyCollector, ACharacterSetHoldsForTheTextsAfterIt)
{
    TextDecoder decoder;
    PropertyCollector collector(decoder, true);
    void* self = &collector;
    void* tag = PropertyCollector::SecondUserValue();
    uint32_t cell = 0;
    auto text = [&](uint32_t number, std::u16string_view units) {
        cell = number;
        PropertyCollector::TagBegin(SO_TAG_PROPERTY, number, &cell, self, tag);
        for (char16_t unit : units) PropertyCollector::TextChar(static_cast<uint16_t>(unit), self, tag);
        PropertyCollector::TagEnd(SO_TAG_PROPERTY, number, self, tag);
    };
    PropertyCollector::CharSet(SO_CHARSET_DEFAULT, self, tag);
    text(187, u"Caf\u00C3\u00A9");
    PropertyCollector::CharSet(SO_CHARSET_UNICODE, self, tag);
    text(168, u"\xD83C\xDFB5!");
    text(210, u"Can\u00F3n"); // bytes, under the Unicode set still
    SoNumberRecord record{44100, 0, 0};
    cell = 225;
    PropertyCollector::TagBegin(SO_TAG_PROPERTY, 225, &cell, self, tag);
    PropertyCollector::TagBegin(SO_TAG_FIELD, 0, nullptr, self, tag);
    PropertyCollector::FillChar(SO_FILL_CODE, self, tag);
    PropertyCollector::TagEnd(SO_TAG_FIELD, 0, self, tag);
    PropertyCollector::FieldLink(2, 0, 0, self, tag);
    PropertyCollector::FieldData(1, 0, &record, self, tag);
    PropertyCollector::TagEnd(SO_TAG_PROPERTY, 225, self, tag);
    PropertyCollector::TagEnd(SO_TAG_PROPERTY, 187, self, tag); // never opened
    PropertyCollector::TextChar('x', self, nullptr);            // outside a property, with a foreign user value

    FileResult result;
    result.properties = collector.properties;
    EXPECT_EQ(Render(result), (Lines{"title \"Café\"", "comments \"🎵!\" [unicode]", "maker \"Canón\" [unicode]",
                                     "sample_rate = 44100"}));
    EXPECT_EQ(collector.notes, (Lines{"property 187 closed but never opened",
                                      "a routine was called with a second user value that is not ours",
                                      "a character outside any property"}));
    EXPECT_EQ(collector.trace.front(), "SoCharSet(0x00080101)");
    EXPECT_EQ(collector.trace[collector.trace.size() - 4], "SoFieldData(1, 0, {44100, 0, 0})");
}

// Without a trace the routines take their fast paths; they collect what the
// traced (slow) paths collect: a text that outgrows the first storage, a
// property opened over an unclosed one, field tags, a foreign user value.
TEST(PropertyCollector, TheFastPathsCollectWhatTheTracedOnesDo)
{
    auto run = [](bool keepTrace) {
        TextDecoder decoder;
        PropertyCollector collector(decoder, keepTrace);
        void* self = &collector;
        void* tag = PropertyCollector::SecondUserValue();
        PropertyCollector::CharSet(SO_CHARSET_DEFAULT, self, tag);
        PropertyCollector::TagBegin(SO_TAG_PROPERTY, 187, nullptr, self, tag);
        for (int i = 0; i < 1000; ++i) PropertyCollector::TextChar(static_cast<uint16_t>('a' + i % 26), self, tag);
        PropertyCollector::TagEnd(SO_TAG_PROPERTY, 187, self, tag);
        PropertyCollector::TagBegin(SO_TAG_PROPERTY, 165, nullptr, self, tag);
        PropertyCollector::TextChar('x', self, tag);
        PropertyCollector::TagBegin(SO_TAG_PROPERTY, 168, nullptr, self, tag); // 165 left open
        PropertyCollector::TagBegin(SO_TAG_FIELD, 0, nullptr, self, tag);
        PropertyCollector::FillChar(SO_FILL_CODE, self, tag);
        PropertyCollector::TagEnd(SO_TAG_FIELD, 0, self, tag);
        PropertyCollector::TextChar('y', self, nullptr); // foreign: noted, still stored
        PropertyCollector::TextChar('z', self, tag);
        PropertyCollector::TagEnd(SO_TAG_PROPERTY, 168, self, tag);
        PropertyCollector::TagBegin(SO_TAG_PROPERTY, 171, nullptr, self, tag);
        PropertyCollector::TextChar('d', self, tag);
        PropertyCollector::TagEnd(SO_TAG_PROPERTY, 172, self, tag); // closed as another
        PropertyCollector::TagEnd(SO_TAG_PROPERTY, 171, self, tag); // closed but not open
        PropertyCollector::TextChar('!', self, tag); // outside any property
        SoNumberRecord record{44100, 0, 0};
        PropertyCollector::TagBegin(SO_TAG_PROPERTY, 225, nullptr, self, tag);
        PropertyCollector::SectionKind(1, 0, 0, self, tag);
        PropertyCollector::FieldLink(2, 0, 0, self, tag);
        PropertyCollector::FieldData(1, 0, &record, self, tag);
        PropertyCollector::FieldData(1, 0, nullptr, self, tag); // no record: noted, the number kept
        PropertyCollector::TagEnd(SO_TAG_PROPERTY, 225, self, tag);
        PropertyCollector::FieldData(1, 0, &record, self, tag); // outside any property
        PropertyCollector::Break(1, 0, self, tag);
        std::vector<std::pair<uint32_t, std::string>> texts;
        for (const Property& property : collector.properties)
            texts.emplace_back(property.number, property.kind == PropertyKind::Number ? "= " + std::to_string(property.value)
                                                                                       : property.text);
        return std::make_pair(texts, collector.notes);
    };
    const auto fast = run(false);
    EXPECT_EQ(fast, run(true));
    ASSERT_EQ(fast.first.size(), 5u);
    EXPECT_EQ(fast.first[0].second.size(), 1000u);
    EXPECT_EQ(fast.first[0].second.substr(24, 4), "yzab");
    EXPECT_EQ(fast.first[1], (std::pair<uint32_t, std::string>{165, "x"}));
    EXPECT_EQ(fast.first[2], (std::pair<uint32_t, std::string>{168, "yz"}));
    EXPECT_EQ(fast.first[3], (std::pair<uint32_t, std::string>{171, "d"}));
    EXPECT_EQ(fast.first[4], (std::pair<uint32_t, std::string>{225, "= 44100"}));
    EXPECT_EQ(fast.second, (Lines{"property 165 was not closed",
                                  "a routine was called with a second user value that is not ours",
                                  "property 171 closed as 172", "property 171 closed but never opened",
                                  "a character outside any property", "a number outside any property",
                                  "a number outside any property"}));
}

// A reader keeps one collector for all its documents: each begins with
// nothing of the last one, neither its character set, its open property,
// its notes, its trace, nor a text that grew the storage past what is kept.
TEST(PropertyCollector, EachDocumentBeginsWithNothingOfTheLast)
{
    TextDecoder decoder;
    PropertyCollector collector(decoder, true);
    void* self = &collector;
    void* tag = PropertyCollector::SecondUserValue();
    auto text = [&](uint32_t number, std::u16string_view units, size_t repeat = 1) {
        PropertyCollector::TagBegin(SO_TAG_PROPERTY, number, nullptr, self, tag);
        for (size_t i = 0; i < repeat; ++i)
            for (char16_t unit : units) PropertyCollector::TextChar(static_cast<uint16_t>(unit), self, tag);
        PropertyCollector::TagEnd(SO_TAG_PROPERTY, number, self, tag);
    };
    for (bool keepTrace : {true, false}) {
        SCOPED_TRACE(keepTrace);
        text(187, u"a", 200000); // past the storage kept between documents
        PropertyCollector::CharSet(SO_CHARSET_UNICODE, self, tag);
        PropertyCollector::TagEnd(SO_TAG_PROPERTY, 165, self, tag); // a note
        PropertyCollector::TagBegin(SO_TAG_PROPERTY, 168, nullptr, self, tag);
        PropertyCollector::TextChar('x', self, tag); // left open

        collector.Begin(keepTrace);
        EXPECT_TRUE(collector.properties.empty());
        EXPECT_TRUE(collector.notes.empty());
        EXPECT_TRUE(collector.trace.empty());
        text(187, u"Caf\u00C3\u00A9"); // UTF-8 bytes under the default set again
        text(165, u"0123456789", 1000);
        ASSERT_EQ(collector.properties.size(), 2u);
        EXPECT_EQ(collector.properties[0].text, "Café");
        EXPECT_EQ(collector.properties[0].charSet, SO_CHARSET_DEFAULT);
        EXPECT_EQ(collector.properties[1].text.size(), 10000u);
        EXPECT_EQ(collector.properties[1].text.substr(9990), "0123456789");
        EXPECT_TRUE(collector.notes.empty());
        EXPECT_EQ(collector.trace.empty(), !keepTrace);
        collector.Begin(true);
    }
}

// A text is kept up to kMaxTextUnits units and flagged as clipped beyond.
TEST(PropertyCollector, ATextPastTheLimitIsClipped)
{
    TextDecoder decoder;
    PropertyCollector collector(decoder, false);
    void* self = &collector;
    void* tag = PropertyCollector::SecondUserValue();
    PropertyCollector::TagBegin(SO_TAG_PROPERTY, 187, nullptr, self, tag);
    for (size_t i = 0; i < kMaxTextUnits + 3; ++i) PropertyCollector::TextChar('a', self, tag);
    PropertyCollector::TagEnd(SO_TAG_PROPERTY, 187, self, tag);
    ASSERT_EQ(collector.properties.size(), 1u);
    EXPECT_EQ(collector.properties[0].text.size(), kMaxTextUnits);
    EXPECT_TRUE(collector.properties[0].clipped);
    EXPECT_TRUE(collector.notes.empty());
}

// What one document can make the host hold is bounded: past kMaxProperties
// properties, or once a text would pass kMaxTextBytes of text in all, that
// property and every one after it are dropped and counted.
TEST(PropertyCollector, PropertiesPastTheBoundsAreDroppedAndCounted)
{
    TextDecoder decoder;
    PropertyCollector collector(decoder, false);
    void* self = &collector;
    void* tag = PropertyCollector::SecondUserValue();
    auto text = [&](uint32_t number, size_t units, uint16_t unit) {
        PropertyCollector::TagBegin(SO_TAG_PROPERTY, number, nullptr, self, tag);
        for (size_t i = 0; i < units; ++i) PropertyCollector::TextChar(unit, self, tag);
        PropertyCollector::TagEnd(SO_TAG_PROPERTY, number, self, tag);
    };
    SoNumberRecord record{2, 0, 0};
    auto number = [&] {
        PropertyCollector::TagBegin(SO_TAG_PROPERTY, 224, nullptr, self, tag);
        PropertyCollector::FieldData(1, 0, &record, self, tag);
        PropertyCollector::TagEnd(SO_TAG_PROPERTY, 224, self, tag);
    };

    for (size_t i = 0; i < kMaxProperties + 10; ++i) text(187, 0, 0);
    number();
    EXPECT_EQ(collector.properties.size(), kMaxProperties);
    EXPECT_EQ(collector.propertiesDropped, 11u);

    // Four texts of kMaxTextBytes / 4 fill the bound exactly; the byte after
    // them goes, and so does the number that follows.
    collector.Begin(false);
    number();
    for (int i = 0; i < 4; ++i) text(168, kMaxTextBytes / 4, 'a');
    text(187, 1, 'b');
    number();
    ASSERT_EQ(collector.properties.size(), 5u);
    EXPECT_EQ(collector.properties[4].text.size(), kMaxTextBytes / 4);
    EXPECT_EQ(collector.propertiesDropped, 2u);

    // The bound counts decoded bytes: 0xE9 alone is Windows-1252 "é", two bytes.
    collector.Begin(false);
    text(168, kMaxTextBytes / 4, 0xE9);
    text(168, kMaxTextBytes / 4, 0xE9);
    text(187, 1, 'c');
    EXPECT_EQ(collector.properties.size(), 2u);
    EXPECT_EQ(collector.propertiesDropped, 1u);

    collector.Begin(false); // a new document starts with nothing dropped
    text(187, 1, 'd');
    EXPECT_EQ(collector.properties.size(), 1u);
    EXPECT_EQ(collector.propertiesDropped, 0u);
}

// --trace keeps kMaxTraceLines calls of a document and counts the rest.
TEST(PropertyCollector, TheTraceIsBounded)
{
    TextDecoder decoder;
    PropertyCollector collector(decoder, true);
    void* self = &collector;
    void* tag = PropertyCollector::SecondUserValue();
    PropertyCollector::TagBegin(SO_TAG_PROPERTY, 187, nullptr, self, tag);
    for (size_t i = 0; i < kMaxTraceLines + 99; ++i) PropertyCollector::TextChar('a', self, tag);
    PropertyCollector::TagEnd(SO_TAG_PROPERTY, 187, self, tag);
    EXPECT_EQ(collector.trace.size(), kMaxTraceLines);
    EXPECT_EQ(collector.traceDropped, 101u); // the characters past it, and the end
    ASSERT_EQ(collector.properties.size(), 1u);
    EXPECT_EQ(collector.properties[0].text.size(), kMaxTraceLines + 99); // the property is whole
}

// The module's cut marker (a number property right after a text) becomes
// that text's `cut` flag and is never a property of its own; a cut text is
// decoded without the incomplete character at its end. Other extended
// numbers stay out of the properties.
TEST(PropertyCollector, ACutMarkerFlagsTheTextBeforeIt)
{
    TextDecoder decoder;
    PropertyCollector collector(decoder, false);
    void* self = &collector;
    void* tag = PropertyCollector::SecondUserValue();
    auto text = [&](uint32_t number, std::string_view bytes) {
        PropertyCollector::TagBegin(SO_TAG_PROPERTY, number, nullptr, self, tag);
        for (unsigned char byte : bytes) PropertyCollector::TextChar(byte, self, tag);
        PropertyCollector::TagEnd(SO_TAG_PROPERTY, number, self, tag);
    };
    auto number = [&](uint32_t number, uint32_t value) {
        SoNumberRecord record{value, 0, 0};
        PropertyCollector::TagBegin(SO_TAG_PROPERTY, number, nullptr, self, tag);
        PropertyCollector::FieldData(1, 0, &record, self, tag);
        PropertyCollector::TagEnd(SO_TAG_PROPERTY, number, self, tag);
    };
    struct Case {
        const char* what;
        std::function<void()> calls;
        std::vector<std::string> properties; // Render's lines, " [cut]" after a cut text
        size_t notes;
    } cases[] = {
        {"cut inside a two-byte character", [&] { text(165, "Zo\xC3"), number(SO_PROPERTY_TEXT_CUT, 1); },
         {"artist \"Zo\" [cut]"}, 0},
        {"cut inside ASCII", [&] { text(187, "Tit"), number(SO_PROPERTY_TEXT_CUT, 2); }, {"title \"Tit\" [cut]"}, 0},
        {"a whole Windows-1252 text ending in é", [&] { text(187, "Caf\xE9"); }, {"title \"Café\""}, 0},
        {"a whole UTF-8 text", [&] { text(187, "Zo\xC3\xAB"), number(224, 2); }, {"title \"Zoë\"", "channels = 2"}, 0},
        {"only the text just before", [&] { text(187, "a\xC3"), number(224, 2), text(165, "b"), number(SO_PROPERTY_TEXT_CUT, 9); },
         {"title \"aÃ\"", "channels = 2", "artist \"b\" [cut]"}, 0},
        {"a marker after a number", [&] { number(224, 2), number(SO_PROPERTY_TEXT_CUT, 1); }, {"channels = 2"}, 1},
        {"a number this host does not know", [&] { text(187, "x"), number(SO_PROPERTY_EXTENDED_LAST, 5); },
         {"title \"x\""}, 0},
        // A text this host has no name for goes to the trace only, and so
        // does the marker that qualifies it; the next marker has no text.
        {"a marker after a text this host does not know",
         [&] { text(SO_PROPERTY_EXTENDED_LAST, "x"), number(SO_PROPERTY_TEXT_CUT, 3), text(187, "y"); },
         {"title \"y\""}, 0},
        {"a second marker after it", [&] {
             text(SO_PROPERTY_EXTENDED_LAST, "x"), number(SO_PROPERTY_TEXT_CUT, 3), number(SO_PROPERTY_TEXT_CUT, 3);
         }, {}, 1},
    };
    for (const Case& c : cases) {
        collector.Begin(false);
        c.calls();
        FileResult result;
        result.properties = collector.properties;
        std::vector<std::string> lines = Render(result);
        for (size_t i = 0; i < lines.size(); ++i)
            if (collector.properties[i].cut) lines[i] += " [cut]";
        EXPECT_EQ(lines, c.properties) << c.what;
        EXPECT_EQ(collector.notes.size(), c.notes) << c.what;
    }
}

// An extended number's value is 64 bits: its upper half is the record's
// second word. A base number's second word is 0 from the module, and is not
// read (hosts of the base set never read it). Both paths, traced and not,
// and every form show the whole value.
TEST(PropertyCollector, AnExtendedNumberHoldsSixtyFourBits)
{
    for (bool keepTrace : {false, true}) {
        TextDecoder decoder;
        PropertyCollector collector(decoder, keepTrace);
        void* self = &collector;
        void* tag = PropertyCollector::SecondUserValue();
        auto number = [&](uint32_t number, SoNumberRecord record) {
            PropertyCollector::TagBegin(SO_TAG_PROPERTY, number, nullptr, self, tag);
            PropertyCollector::FieldData(1, 0, &record, self, tag);
            PropertyCollector::TagEnd(SO_TAG_PROPERTY, number, self, tag);
        };
        number(SO_PROPERTY_CHANNELS, {2, 7, 0});
        number(SO_PROPERTY_DATA_SIZE, {0xFFFFFFF0u, 1, 0});
        number(SO_PROPERTY_FACT_SAMPLES, {0xFFFFFFFFu, 0xFFFFFFFFu, 0});
        number(SO_PROPERTY_BLOCK_ALIGN, {4, 0, 0});
        FileResult result;
        result.identification = Identification{};
        result.extended = true;
        result.properties = collector.properties;
        EXPECT_EQ(Render(result), (Lines{"channels = 2", "data_size = 8589934576", "fact_samples = 18446744073709551615",
                                         "block_align = 4"}))
            << keepTrace;
        std::string json;
        AppendJson(json, result);
        EXPECT_NE(json.find(R"("name":"data_size","source":"data","value":8589934576,)"), std::string::npos) << json;
        EXPECT_NE(json.find(R"("value":18446744073709551615,)"), std::string::npos) << json;
        EXPECT_EQ(nlohmann::json::parse(json)["properties"][1]["value"].get<uint64_t>(), 8589934576u);
        std::string readable;
        AppendReadable(readable, result);
        EXPECT_NE(readable.find("\n  data_size: 8589934576\n"), std::string::npos) << readable;
        std::string record;
        AppendCsvRecord(record, result);
        EXPECT_NE(record.find("data_size8589934576"), std::string::npos) << record; // key, value
    }
}

// A cut text says so in every form: JSON's "cut", the readable [cut], the
// CSV's cut column naming its column.
TEST(PropertyCollector, ACutTextSaysSoInEveryForm)
{
    FileResult result;
    result.path = "cut.wav";
    result.identification = Identification{};
    result.identification->fileType = VW_FILE_ID_WAVE;
    Property whole;
    whole.number = 187;
    whole.text = "Song";
    whole.encoding = "UTF-8";
    whole.charSet = SO_CHARSET_DEFAULT;
    Property cut = whole;
    cut.number = 165;
    cut.text = "Zo";
    cut.cut = true;
    result.properties = {whole, cut};

    std::string json;
    AppendJson(json, result);
    nlohmann::json object = nlohmann::json::parse(json);
    EXPECT_EQ(object["properties"][0]["cut"], false);
    EXPECT_EQ(object["properties"][1]["cut"], true);
    EXPECT_EQ(object["properties"][1]["value"], "Zo");

    std::string readable;
    AppendReadable(readable, result);
    EXPECT_NE(readable.find("  title: Song\n  artist: Zo  [cut]\n"), std::string::npos) << readable;

    Result<FieldFilter> fields = FieldFilter::Parse("title,artist");
    ASSERT_TRUE(fields);
    std::string record;
    AppendCsvRecord(record, result, &fields.value());
    CsvTable table(&fields.value());
    ASSERT_TRUE(table.Add(record));
    std::string csv;
    ASSERT_TRUE(table.Finish([&](std::string_view piece) { csv += piece; }));
    EXPECT_EQ(csv, "path,type,size,truncated,properties_dropped,cut,incomplete,error,error_kind,title,artist\r\n"
                   "cut.wav,wave,0,false,0,artist,,,,Song,Zo\r\n");
}

} // namespace
} // namespace riffmeta::host::test
