// IO fault injection: for every document, each host IO operation that the
// clean run calls is made to fail at its k-th call, for every k up to the
// number of such calls, once and from then on. The document must still go
// through open, section, read and close within the bounds, with the right
// statuses and with every heap block given back; a failure that persists
// may only cut the clean run's properties short.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "hardening_inputs.h"
#include "harness.h"
#include "platform/process_heap_control.h"

namespace riffmeta::hardening {
namespace {

using fuzz::CheckedRun;
using fuzz::RunChecked;
using fuzz::RunSetup;
using test::Fault;
using test::FaultKind;
using test::IoOp;

struct FaultKindCase {
    const char* name;
    IoOp op;
    FaultKind kind;
};

const FaultKindCase kFaultKinds[] = {
    {"Read", IoOp::Read, FaultKind::Fail},     {"ShortRead", IoOp::Read, FaultKind::ShortRead},
    {"Seek", IoOp::Seek, FaultKind::Fail},     {"Tell", IoOp::Tell, FaultKind::Fail},
    {"Seek64", IoOp::Seek64, FaultKind::Fail}, {"Tell64", IoOp::Tell64, FaultKind::Fail},
};

// True when `got` is the start of `clean`, its last property allowed to be a
// text cut short (followed at most by the character-set change that closes a
// comment); otherwise `why` says where they part.
bool IsCleanPrefix(const std::vector<std::string>& got, const std::vector<std::string>& clean, std::string* why)
{
    if (got.size() > clean.size()) {
        *why = "more properties than the clean run";
        return false;
    }
    bool cut = false;
    for (size_t i = 0; i < got.size(); ++i) {
        bool same = got[i] == clean[i];
        if (cut && !(same && got[i].starts_with("charset "))) {
            *why = "`" + got[i] + "` follows a text cut short";
            return false;
        }
        if (same) continue;
        // A text line is `N "text"`; cut short, it is the clean line's start.
        const std::string& line = got[i];
        cut = line.size() >= 2 && line.back() == '"' && line.find(" \"") != std::string::npos &&
              clean[i].compare(0, line.size() - 1, line, 0, line.size() - 1) == 0;
        if (!cut) {
            *why = "property " + std::to_string(i) + " is `" + line + "`, the clean run has `" + clean[i] + "`";
            return false;
        }
    }
    return true;
}

// True when `clean` holds the lines of `got` in order, each the same or a
// text cut short: what a fault that strikes once may leave, since the walk
// goes on after it. A property the clean run lacks, or a number that
// differs, is a value made up from bytes that are not the file's.
bool IsCleanSubsequence(const std::vector<std::string>& got, const std::vector<std::string>& clean, std::string* why)
{
    size_t next = 0;
    for (const std::string& line : got) {
        bool isText = line.size() >= 2 && line.back() == '"' && line.find(" \"") != std::string::npos;
        auto matches = [&](const std::string& candidate) {
            return candidate == line ||
                   (isText && candidate.compare(0, line.size() - 1, line, 0, line.size() - 1) == 0);
        };
        while (next < clean.size() && !matches(clean[next])) ++next;
        if (next == clean.size()) {
            *why = "`" + line + "` is not in the clean run, or not in its order";
            return false;
        }
        ++next;
    }
    return true;
}

// The properties of one open, without the break that its read adds at the
// end; null when that break is missing.
std::optional<std::vector<std::string>> WithoutBreak(std::vector<std::string> lines)
{
    if (lines.empty() || lines.back() != "break") return std::nullopt;
    lines.pop_back();
    return lines;
}

std::string TestName(const testing::TestParamInfo<Document>& info)
{
    std::string name;
    for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// The properties without the text-cut markers: a fault may cut a text that
// the clean run has whole, and the prefix rules compare texts alone.
std::vector<std::string> WithoutCutMarkers(std::vector<std::string> lines)
{
    const std::string marker = std::to_string(SO_PROPERTY_TEXT_CUT) + " = ";
    std::erase_if(lines, [&](const std::string& line) { return line.starts_with(marker); });
    return lines;
}

// Every call of every operation fails, once and for good, in each host kind;
// with `extended`, option 113 is set and the chunks read only for it are read.
void ExpectEveryFaultLosesNothing(const Document& doc, bool extended)
{
    int injected = 0;
    std::vector<std::string> problems;
    struct Host {
        bool has64;
        bool moves; // the object moves after every Read: each refill seeks
    };
    for (Host hostKind : {Host{true, false}, Host{false, false}, Host{true, true}, Host{false, true}}) {
        RunSetup setup;
        setup.fileId = doc.fileId;
        setup.bufferKb = 1; // more refills, so more calls to fail
        setup.has64 = hostKind.has64;
        setup.hostMoves = hostKind.moves;
        setup.extendedProperties = extended;
        std::string hostName =
            std::string(hostKind.has64 ? "64-bit" : "32-bit") + (hostKind.moves ? " moving" : "") + " host";
        CheckedRun clean = RunChecked(doc.bytes, setup);
        ASSERT_EQ(clean.violation, "") << "clean run, " << hostName;
        std::optional<std::vector<std::string>> cleanProperties =
            WithoutBreak(WithoutCutMarkers(clean.properties.at(0)));
        ASSERT_TRUE(cleanProperties);

        for (const FaultKindCase& kind : kFaultKinds) {
            int calls = clean.callsByOp[static_cast<int>(kind.op)];
            for (int k = 1; k <= calls; ++k) {
                for (bool persistent : {false, true}) {
                    RunSetup faulty = setup;
                    faulty.fault = Fault{kind.op, k, kind.kind, persistent};
                    ProcessHeapCounts before = ProcessHeapGetCounts();
                    CheckedRun run = RunChecked(doc.bytes, faulty);
                    ProcessHeapCounts after = ProcessHeapGetCounts();
                    ++injected;
                    std::string where = std::string(kind.name) + " #" + std::to_string(k) +
                                        (persistent ? " on, " : " once, ") + hostName + ": ";
                    if (!run.violation.empty()) problems.push_back(where + run.violation);
                    if (after.allocations - before.allocations != after.releases - before.releases)
                        problems.push_back(where + "heap blocks left behind");
                    std::optional<std::vector<std::string>> properties =
                        WithoutBreak(WithoutCutMarkers(run.properties.at(0)));
                    std::string why;
                    if (!properties)
                        problems.push_back(where + "the read's break is missing");
                    else if (persistent ? !IsCleanPrefix(*properties, *cleanProperties, &why)
                                        : !IsCleanSubsequence(*properties, *cleanProperties, &why))
                        problems.push_back(where + why);
                }
            }
        }
    }
    std::printf("%s: %d faults injected\n", doc.name.c_str(), injected);
    EXPECT_GT(injected, 0);
    for (const std::string& problem : problems) ADD_FAILURE() << problem;
}

class IoFaults : public testing::TestWithParam<Document> {};

TEST_P(IoFaults, EveryCallOfEveryOperationFailsOnceAndForGood) { ExpectEveryFaultLosesNothing(GetParam(), false); }

TEST_P(IoFaults, WithExtendedPropertiesToo) { ExpectEveryFaultLosesNothing(GetParam(), true); }

INSTANTIATE_TEST_SUITE_P(Documents, IoFaults, testing::ValuesIn(AllDocuments()), TestName);

// The prefix rule itself: a cut text passes, a changed or added property not.
TEST(IoFaultPrefix, AcceptsCutTextsOnly)
{
    const std::vector<std::string> clean = {"224 = 2", R"(187 "Song")", R"(165 "Band")"};
    std::string why;
    EXPECT_TRUE(IsCleanPrefix({}, clean, &why));
    EXPECT_TRUE(IsCleanPrefix({"224 = 2", R"(187 "So")"}, clean, &why));
    EXPECT_TRUE(IsCleanPrefix(clean, clean, &why));
    EXPECT_FALSE(IsCleanPrefix({"224 = 3"}, clean, &why));
    EXPECT_FALSE(IsCleanPrefix({R"(224 = 2)", R"(187 "Sx")"}, clean, &why));
    EXPECT_FALSE(IsCleanPrefix({R"(224 = 2)", R"(187 "So")", R"(165 "Band")"}, clean, &why));
    EXPECT_FALSE(IsCleanPrefix({"224 = 2", R"(187 "Song")", R"(165 "Band")", "224 = 2"}, clean, &why));
    EXPECT_FALSE(IsCleanPrefix({"224 = 2", R"(187 "So")", R"(165 "Band")"}, clean, &why));
    const std::vector<std::string> comment = {"charset 14B00000", R"(168 "abc")", "charset 80101", "224 = 1"};
    EXPECT_TRUE(IsCleanPrefix({"charset 14B00000", R"(168 "ab")", "charset 80101"}, comment, &why));
    EXPECT_FALSE(IsCleanPrefix({"charset 14B00000", R"(168 "ab")", "charset 80101", "224 = 1"}, comment, &why));
}

// Files whose fields lie across a refill of a 1 KB buffer, the padding
// before them swept so that each field starts at every even position from
// a little before the refill to a little after it (chunks start at even
// positions). A Read that fails once there must not make up a value: the
// reader's end-of-file value for it, and the bytes after it shifted by one,
// would otherwise give a frame height of 4294902000 for a 240-line video.
struct StraddleCase {
    const char* name;
    int16_t fileId;
    test::Bytes (*file)(uint32_t padding);
};

TEST(IoFaultOnce, FieldsAcrossARefillAreNeverMadeUp)
{
    using namespace riffmeta::test;
    static const Bytes kInfo = List("INFO", Chunk("INAM", Z("After")));
    const StraddleCase cases[] = {
        {"channels and sample rate", VW_FILE_ID_WAVE,
         [](uint32_t padding) {
             return Riff("WAVE", Chunk("junk", Fill(padding)) + Chunk("fmt ", Fmt(6, 48000)) + kInfo);
         }},
        {"main header frame size", VW_FILE_ID_AVI,
         [](uint32_t padding) {
             return Riff("AVI ", Chunk("junk", Fill(padding)) + List("hdrl", Chunk("avih", Avih(320, 240))) + kInfo);
         }},
        {"video stream frame size", VW_FILE_ID_AVI,
         [](uint32_t padding) {
             return Riff("AVI ", Chunk("junk", Fill(padding)) +
                                     List("hdrl", List("strl", Chunk("strh", Strh("vids")) +
                                                                   Chunk("strf", StrfVideo(640, -240)))) +
                                     kInfo);
         }},
        {"audio stream format", VW_FILE_ID_AVI,
         [](uint32_t padding) {
             return Riff("AVI ", Chunk("junk", Fill(padding)) +
                                     List("hdrl", List("strl", Chunk("strh", Strh("auds")) +
                                                                   Chunk("strf", StrfAudio(2, 44100)))) +
                                     kInfo);
         }},
        {"chunk header", VW_FILE_ID_WAVE,
         [](uint32_t padding) {
             return Riff("WAVE", Chunk("junk", Fill(padding)) +
                                     List("INFO", Chunk("INAM", Z("Title")) + Chunk("IART", Z("Artist"))) +
                                     Chunk("fmt ", Fmt(2, 8000)));
         }},
        {"user comment's character code", VW_FILE_ID_WAVE,
         [](uint32_t padding) {
             return Riff("WAVE", Chunk("junk", Fill(padding)) +
                                     List("exif", Chunk("eucm", Bytes("UNICODE\0", 8) + Bytes("H\0i\0", 4)) +
                                                      Chunk("ecor", Z("Maker"))) +
                                     kInfo);
         }},
    };
    int injected = 0;
    for (const StraddleCase& c : cases) {
        for (uint32_t padding = 840; padding <= 1040; padding += 2) {
            for (bool has64 : {true, false}) {
                RunSetup setup;
                setup.fileId = c.fileId;
                setup.bufferKb = 1;
                setup.has64 = has64;
                Bytes file = c.file(padding);
                CheckedRun clean = RunChecked(file, setup);
                ASSERT_EQ(clean.violation, "") << c.name;
                std::optional<std::vector<std::string>> cleanProperties =
                    WithoutBreak(WithoutCutMarkers(clean.properties.at(0)));
                ASSERT_TRUE(cleanProperties);
                int reads = clean.callsByOp[static_cast<int>(IoOp::Read)];
                for (int k = 1; k <= reads; ++k) {
                    RunSetup faulty = setup;
                    faulty.fault = Fault{IoOp::Read, k, FaultKind::Fail, false};
                    CheckedRun run = RunChecked(file, faulty);
                    ++injected;
                    std::optional<std::vector<std::string>> properties =
                        WithoutBreak(WithoutCutMarkers(run.properties.at(0)));
                    std::string why;
                    ASSERT_TRUE(properties);
                    EXPECT_EQ(run.violation, "");
                    EXPECT_TRUE(IsCleanSubsequence(*properties, *cleanProperties, &why))
                        << c.name << ", padding " << padding << (has64 ? ", 64-bit" : ", 32-bit") << ", Read #" << k
                        << " fails once: " << why;
                }
            }
        }
    }
    EXPECT_GT(injected, 0);
}

} // namespace
} // namespace riffmeta::hardening
