// The Broadcast Wave and iXML fields as the tool shows them: each by its
// name with source "bext" or "ixml", the time reference as a 64-bit integer,
// the loudness values (stored in signed hundredths) as decimals, in JSON,
// the readable form, --fields and the CSV; none with --base-properties.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host_test_util.h"
#include "riff_builder.h"

namespace riffmeta::host::test {
namespace {

using namespace riffmeta::test;
using nlohmann::json;

// A version 2 chunk whose values reach the ends of their ranges: a time
// reference past 32 bits, the lowest and highest loudness values.
Bytes BroadcastWave()
{
    BextFields f;
    f.description = "Scene 12 take 3";
    f.originator = "Field Recorder";
    f.originatorReference = std::string(32, 'R'); // fills its field: no zero byte
    f.originationDate = "2026-12-25";
    f.originationTime = "18:45:00";
    // Needs 33 bits: it is 4886718345 in decimal, and a reader that kept only the low 32 bits
    // would show 591751049.
    f.timeReference = 0x123456789ull;
    f.version = 2;
    // 64 bytes, shown as 128 hex digits: "060A2B34" from the first four, then 120 zeros from the
    // fill.
    f.umid = Bytes("\x06\x0A\x2B\x34", 4) + Fill(60);
    // The field is unsigned, so the cast stores the two's complement bit pattern: -2300 becomes
    // 0xF704, which read back as signed hundredths is -23.00.
    f.loudness[0] = static_cast<uint16_t>(-2300);
    f.loudness[1] = 750;
    f.loudness[2] = 0x8000; // -327.68, the lowest
    f.loudness[3] = 0x7FFF; // 327.67, the highest
    f.loudness[4] = static_cast<uint16_t>(-1);
    f.codingHistory = "A=PCM,F=48000,W=24,M=stereo\r\n";
    const std::string ixml = "<BWFXML><PROJECT>Caf\xC3\xA9</PROJECT></BWFXML>";
    // The iXML text is followed by eight zero bytes that belong to its chunk; the expected value
    // ends at the closing tag, so the padding must not show up in the property.
    return Riff("WAVE", Chunk("fmt ", Fmt(2, 48000)) + Chunk("bext", BextData(f)) + Chunk("iXML", ixml + Fill(8)) +
                            Chunk("data", Fill(192)));
}

// The JSON type of the value matters as much as the value: a float literal such as -23.0 demands a
// decimal in the output, an integer literal such as 2 an integer.
struct Expected {
    const char* name;
    const char* source;
    json value;
};
const Expected kExpected[] = {
    {"description", "bext", "Scene 12 take 3"},
    {"originator", "bext", "Field Recorder"},
    {"originator_reference", "bext", std::string(32, 'R')},
    {"origination_date", "bext", "2026-12-25"},
    {"origination_time", "bext", "18:45:00"},
    {"time_reference", "bext", 0x123456789ull},
    {"bwf_version", "bext", 2},
    {"umid", "bext", "060A2B34" + std::string(120, '0')},
    {"loudness_value", "bext", -23.0},
    {"loudness_range", "bext", 7.5},
    {"max_true_peak_level", "bext", -327.68},
    {"max_momentary_loudness", "bext", 327.67},
    {"max_short_term_loudness", "bext", -0.01},
    {"coding_history", "bext", "A=PCM,F=48000,W=24,M=stereo\r\n"},
    {"ixml", "ixml", "<BWFXML><PROJECT>Caf\xC3\xA9</PROJECT></BWFXML>"},
};

// A wrong exit status is recorded but does not stop the run; output that is not JSON makes the
// parse throw, which fails the calling test.
json RunJson(const std::vector<std::string>& args)
{
    RunResult run = RunProgram(kToolPath, args);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return json::parse(run.out);
}

TEST(BextFields, JsonHasEachFieldWithItsSourceAndKind)
{
    ScratchDir dir;
    const std::string path = dir.Write("bwf.wav", BroadcastWave());
    // The document is an array with one object per file, so the single path given here is element
    // 0.
    json file = RunJson({"--json", path})[0];
    std::map<std::string, json> byName;
    for (const json& property : file["properties"]) {
        if (property.value("source", "") == "bext" || property.value("source", "") == "ixml") {
            EXPECT_FALSE(byName.count(property["name"])) << property["name"];
            byName[property["name"]] = property;
        }
    }
    // Together with the lookup of each name below, the equal count rules out an extra bext or ixml
    // property as well as a lost one.
    EXPECT_EQ(byName.size(), std::size(kExpected));
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.name);
        // Must stop the test here: operator[] on the map would otherwise insert a null entry for
        // the absent name.
        ASSERT_TRUE(byName.count(e.name));
        const json& property = byName[e.name];
        EXPECT_EQ(property["source"], e.source);
        EXPECT_EQ(property["scope"], "file");
        if (e.value.is_number_float()) {
            // A decimal stays one in JSON, also when it is whole (-23.0).
            ASSERT_TRUE(property["value"].is_number_float()) << property;
            EXPECT_DOUBLE_EQ(property["value"].get<double>(), e.value.get<double>());
        } else {
            EXPECT_EQ(property["value"], e.value);
            // The JSON library compares numbers across types, so 2 equals 2.0; only this check
            // tells an integer from a decimal.
            if (e.value.is_number()) {
                EXPECT_TRUE(property["value"].is_number_integer()) << property;
            }
        }
    }

    json base = RunJson({"--json", "--base-properties", path})[0];
    for (const json& property : base["properties"]) EXPECT_LT(property["number"].get<uint32_t>(), 0x10000u);
}

TEST(BextFields, ReadableFieldsAndCsv)
{
    ScratchDir dir;
    const std::string path = dir.Write("bwf.wav", BroadcastWave());
    RunResult readable = RunProgram(kToolPath, {path});
    EXPECT_EQ(readable.exitStatus, 0) << readable.err;
    // Leading spaces and newline are part of each match, so the whole value is pinned: "-23.00"
    // would not pass for "-23.0".
    for (const char* line : {"  description: Scene 12 take 3\n", "  time_reference: 4886718345\n",
                             "  loudness_value: -23.0\n", "  max_true_peak_level: -327.68\n", "  bwf_version: 2\n"})
        EXPECT_NE(readable.out.find(line), std::string::npos) << line << readable.out;

    json fields = RunJson({"--json", "--fields", "originator,time_reference,loudness_range,ixml", path})[0];
    std::vector<std::string> names;
    for (const json& property : fields["properties"]) names.push_back(property["name"]);
    // Compares the whole list, so an unrequested property or another order fails too.
    EXPECT_EQ(names, (std::vector<std::string>{"originator", "time_reference", "loudness_range", "ixml"}));

    RunResult csv = RunProgram(kToolPath, {"--csv", "--fields", "description,time_reference,loudness_value", path});
    EXPECT_EQ(csv.exitStatus, 0) << csv.err;
    EXPECT_NE(csv.out.find("description,time_reference,loudness_value"), std::string::npos) << csv.out;
    // The three values must be adjacent and in the order of the requested columns, with the 64-bit
    // number in full and the whole loudness value keeping its decimal.
    EXPECT_NE(csv.out.find("Scene 12 take 3,4886718345,-23.0"), std::string::npos) << csv.out;
}

} // namespace
} // namespace riffmeta::host::test
