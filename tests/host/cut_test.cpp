// Texts that a truncated file cut, through the tool and the real module: by
// default the module marks them and each says "cut", decoded without the
// character the cut split; --base-properties gives exactly what the
// module's base set gives, unmarked.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>

#include "host_test_util.h"
#include "json_oracle.h"
#include "property_names.h"
#include "riff_builder.h"
#include <riffmeta/so_routines.h>

namespace riffmeta::host::test {
namespace {

using namespace riffmeta::test;

RunResult Tool(const std::vector<std::string>& args) { return RunProgram(kToolPath, args); }

std::vector<nlohmann::json> JsonLines(const std::string& text)
{
    std::vector<nlohmann::json> objects;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) objects.push_back(nlohmann::json::parse(line));
    return objects;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The last property of each file: the text the cut reached.
// A trace without the calls of extended numeric properties (the WAVE
// format's further fields), whose fields come after every base one in these
// files: what the trace shows with --base-properties.
std::string WithoutExtendedNumbers(const std::string& trace)
{
    std::string out;
    std::string skipping; // the closing call of the property being left out
    size_t start = 0;
    while (start < trace.size()) {
        size_t end = trace.find('\n', start);
        end = end == std::string::npos ? trace.size() : end + 1;
        std::string line = trace.substr(start, end - start);
        start = end;
        if (!skipping.empty()) {
            if (line == skipping) skipping.clear();
            continue;
        }
        const std::string open = "SoTagBegin(0xA0010004, ";
        if (line.rfind(open, 0) == 0) {
            uint32_t number = static_cast<uint32_t>(std::stoul(line.substr(open.size())));
            if (number > SO_PROPERTY_TEXT_CUT && number <= SO_PROPERTY_EXTENDED_LAST) {
                skipping = "SoTagEnd(0xA0010004, " + std::to_string(number) + ")\n";
                continue;
            }
        }
        out += line;
    }
    return out;
}

// Whether a field name is one of the extended set's (or derived).
bool IsExtendedField(std::string_view name)
{
    const PropertyNameRow* row = RowOfFieldName(name);
    return row != nullptr && !IsBaseProperty(row->number);
}

// One output form without what the extended set adds: its properties and
// "source" keys (JSON), its lines (readable), its columns (CSV), its calls
// (trace). What is left is what --base-properties writes for whole files.
std::string WithoutExtended(const std::string& form, const std::string& out)
{
    if (form == "--trace") return WithoutExtendedNumbers(out);
    if (form == "--jsonl") {
        std::string kept;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            nlohmann::ordered_json file = nlohmann::ordered_json::parse(line);
            nlohmann::ordered_json properties = nlohmann::ordered_json::array();
            for (nlohmann::ordered_json property : file["properties"]) {
                if (property["number"].get<uint32_t>() >= SO_PROPERTY_EXTENDED_FIRST) continue;
                property.erase("source");
                properties.push_back(property);
            }
            file["properties"] = properties;
            kept += file.dump() + "\n";
        }
        return kept;
    }
    std::istringstream in(out);
    std::string kept;
    if (form.empty()) { // readable: "  name: value" lines
        for (std::string line; std::getline(in, line);) {
            const size_t colon = line.find(": ");
            if (line.starts_with("  ") && colon != std::string::npos && IsExtendedField(line.substr(2, colon - 2)))
                continue;
            kept += line + "\n";
        }
        return kept;
    }
    // CSV: the cells of each record, quoted ones whole, then the columns
    // of extended names left out.
    std::vector<std::vector<std::string>> records(1);
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        cell += c;
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == ',') {
            cell.pop_back();
            records.back().push_back(cell);
            cell.clear();
        } else if (c == '\n') {
            cell.resize(cell.size() - 2); // CRLF
            records.back().push_back(cell);
            cell.clear();
            records.emplace_back();
        }
    }
    records.pop_back();
    for (const std::vector<std::string>& record : records) {
        std::string line;
        for (size_t column = 0; column < record.size(); ++column) {
            if (IsExtendedField(records[0][column])) continue;
            if (column != 0) line += ',';
            line += record[column];
        }
        kept += line + "\r\n";
    }
    return kept;
}

TEST(CutTexts, TheModulesMarkerBecomesTheTextsFlag)
{
    ScratchDir dir;
    const Bytes head = "RIFF" + Le32(200) + "WAVE" + Chunk("fmt ", Fmt(1, 8000));
    // The file up to `keep` bytes of the text (with its NUL).
    auto info = [&](const std::string& id, const std::string& text, size_t keep) {
        Bytes whole = head + List("INFO", Chunk(id, Z(text)));
        return whole.substr(0, whole.rfind(Z(text)) + keep);
    };
    struct Case {
        std::string name;
        Bytes bytes;
        std::string value, encoding; // by default
        bool cut;
        std::string baseValue, baseEncoding; // with --base-properties
    } cases[] = {
        {"inside-a-character.wav", info("IART", "Zoë", 3), "Zo", "UTF-8", true, "ZoÃ", "Windows-1252"},
        {"inside-ascii.wav", info("INAM", "Title", 3), "Tit", "UTF-8", true, "Tit", "UTF-8"},
        {"whole-cp1252.wav", info("INAM", "Caf\xE9", 5), "Café", "Windows-1252", false, "Café", "Windows-1252"},
        {"whole-utf8.wav", info("IART", "Zoë", 5), "Zoë", "UTF-8", false, "Zoë", "UTF-8"},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases) paths.push_back(dir.Write(c.name, c.bytes));
    paths.push_back(kSamplesDir + "/legacy-cp1252.wav"); // a real "Café" in Windows-1252, whole
    paths.push_back(kSamplesDir + "/tone.wav");

    std::vector<std::string> args = {"--jsonl"};
    args.insert(args.end(), paths.begin(), paths.end());
    RunResult marked = Tool(args);
    args.insert(args.begin(), "--base-properties");
    RunResult base = Tool(args);
    std::vector<nlohmann::json> markedFiles = JsonLines(marked.out);
    std::vector<nlohmann::json> baseFiles = JsonLines(base.out);
    ASSERT_EQ(markedFiles.size(), paths.size()) << marked.err;
    ASSERT_EQ(baseFiles.size(), paths.size()) << base.err;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const nlohmann::json text = BaseProperties(markedFiles[i]).back();
        EXPECT_EQ(text["value"], c.value) << c.name;
        EXPECT_EQ(text["encoding"], c.encoding) << c.name;
        EXPECT_EQ(text["cut"], c.cut) << c.name;
        EXPECT_EQ(text["lossy"], false) << c.name;
        for (const nlohmann::json& property : markedFiles[i]["properties"])
            EXPECT_NE(property["number"], SO_PROPERTY_TEXT_CUT) << c.name << ": the marker is no property";
        EXPECT_EQ(BaseProperties(markedFiles[i]).size(), 3u) << c.name;
        const nlohmann::json& baseText = baseFiles[i]["properties"].back();
        EXPECT_EQ(baseText["value"], c.baseValue) << c.name;
        EXPECT_EQ(baseText["encoding"], c.baseEncoding) << c.name;
        EXPECT_EQ(baseText["cut"], false) << c.name;
    }
    // Whole files give the same output either way, in every form, but for
    // what the extended set adds.
    for (const std::vector<std::string>& form : {std::vector<std::string>{"--jsonl"}, {}, {"--csv"}, {"--trace"}}) {
        std::vector<std::string> whole = form;
        whole.insert(whole.end(), paths.end() - 2, paths.end());
        RunResult on = Tool(whole);
        whole.insert(whole.begin(), "--base-properties");
        RunResult off = Tool(whole);
        EXPECT_EQ(on.exitStatus, 0);
        EXPECT_EQ(WithoutExtended(form.empty() ? "" : form[0], on.out), off.out) << (form.empty() ? "readable" : form[0]);
    }

    // The readable form and the trace of a cut text.
    RunResult readable = Tool({paths[0]});
    EXPECT_NE(readable.out.find("  artist: Zo  [cut]\n"), std::string::npos) << readable.out;
    RunResult trace = Tool({"--trace", paths[0]});
    EXPECT_NE(trace.out.find("SoTagBegin(0xA0010004, 65536, cell=65536)\n"), std::string::npos) << trace.out;
    RunResult baseTrace = Tool({"--trace", "--base-properties", paths[0]});
    EXPECT_EQ(baseTrace.out.find(", 65536, "), std::string::npos) << baseTrace.out;
}

// A real ffmpeg file with UTF-8 texts, cut at every length through its
// INFO list: every text is a UTF-8 prefix of the whole file's, and says it
// is cut when it is shorter (or when only its closing NUL was lost). Without the marker, some cuts turn a
// text into Windows-1252: what the marker mends.
TEST(CutTexts, AnFfmpegFileCutAnywhereKeepsItsTextsAsUtf8Prefixes)
{
    const std::string source = kCorpusDir + "/ffmpeg-info-utf8.wav";
    const std::string bytes = FileBytes(source);
    ASSERT_FALSE(bytes.empty()) << source;
    RunResult whole = Tool({"--jsonl", source});
    std::vector<nlohmann::json> wholeFile = JsonLines(whole.out);
    ASSERT_EQ(wholeFile.size(), 1u);
    std::map<std::string, std::string> texts;
    for (const nlohmann::json& p : wholeFile[0]["properties"])
        if (p["value"].is_string()) texts[p["name"]] = p["value"];
    ASSERT_GE(texts.size(), 3u);
    const size_t infoEnd = bytes.find("data");
    ASSERT_NE(infoEnd, std::string::npos);

    ScratchDir dir;
    std::vector<std::string> args = {"--jsonl"};
    for (size_t length = 40; length < infoEnd; ++length)
        args.push_back(dir.Write("cut-" + std::to_string(length) + ".wav", bytes.substr(0, length)));
    RunResult marked = Tool(args);
    args.insert(args.begin(), "--base-properties");
    RunResult base = Tool(args);
    size_t cutTexts = 0;
    for (const nlohmann::json& file : JsonLines(marked.out)) {
        for (const nlohmann::json& p : file["properties"]) {
            if (!p["value"].is_string()) continue;
            const std::string value = p["value"];
            const std::string& full = texts[p["name"]];
            EXPECT_EQ(p["encoding"], "UTF-8") << file["path"] << " " << p.dump();
            EXPECT_TRUE(full.starts_with(value)) << file["path"] << " " << p.dump();
            // Shorter is cut; a whole text may be cut too, when only its NUL was lost.
            if (value.size() < full.size()) {
                EXPECT_TRUE(p["cut"]) << file["path"] << " " << p.dump();
            }
            cutTexts += p["cut"] ? 1 : 0;
        }
    }
    EXPECT_GT(cutTexts, 10u);
    size_t swayed = 0;
    for (const nlohmann::json& file : JsonLines(base.out))
        for (const nlohmann::json& p : file["properties"]) swayed += p.value("encoding", "") == "Windows-1252";
    EXPECT_GT(swayed, 0u) << "no cut changed the encoding without the marker";
}

} // namespace
} // namespace riffmeta::host::test
