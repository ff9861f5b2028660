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
#include "process_heap_control.h"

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

class IoFaults : public testing::TestWithParam<Document> {};

TEST_P(IoFaults, EveryCallOfEveryOperationFailsOnceAndForGood)
{
    const Document& doc = GetParam();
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
        std::string hostName =
            std::string(hostKind.has64 ? "64-bit" : "32-bit") + (hostKind.moves ? " moving" : "") + " host";
        CheckedRun clean = RunChecked(doc.bytes, setup);
        ASSERT_EQ(clean.violation, "") << "clean run, " << hostName;
        std::optional<std::vector<std::string>> cleanProperties = WithoutBreak(clean.properties.at(0));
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
                    std::optional<std::vector<std::string>> properties = WithoutBreak(run.properties.at(0));
                    std::string why;
                    if (!properties)
                        problems.push_back(where + "the read's break is missing");
                    else if (persistent && !IsCleanPrefix(*properties, *cleanProperties, &why))
                        problems.push_back(where + why);
                }
            }
        }
    }
    std::printf("%s: %d faults injected\n", doc.name.c_str(), injected);
    EXPECT_GT(injected, 0);
    for (const std::string& problem : problems) ADD_FAILURE() << problem;
}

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

} // namespace
} // namespace riffmeta::hardening
