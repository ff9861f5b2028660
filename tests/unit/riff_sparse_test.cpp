// Files over 4 GiB, as sparse layouts: a few chunks at the start and just
// below or across 2^32, zeros between. The host's 32-bit Tell saturates
// there, so the form reaches to 2^32 - 1 and the walk meets positions that
// 32 bits cannot hold: it must end there, and never take a field or a text
// from the start of the file or from past 4 GiB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "direct_entry_points.h"
#include "property_cases.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

constexpr int64_t k4GiB = int64_t{1} << 32;
const Lines kFmtLines = {"224 = 2", "225 = 44100"};

// The start of every layout: a form of the largest size (as a writer that
// could not say more writes it), its format chunk, and a data chunk whose
// end is `dataEnd`.
SparsePiece Head(uint32_t dataEnd)
{
    return {0, Bytes("RIFF") + Le32(0xFFFFFFFF) + "WAVE" + Chunk("fmt ", Fmt(2, 44100)) + "data" + Le32(dataEnd - 44)};
}

struct SparseCase {
    const char* name;
    int64_t size;
    std::vector<SparsePiece> layout;
    Lines expected;
};

std::vector<SparseCase> SparseCases()
{
    const Bytes info = List("INFO", Chunk("INAM", Z("Past")));
    return {
        // The issue's file: a chunk header from 2^32 - 4 to 2^32 + 4.
        {"HeaderAcross4GiB", k4GiB + 60, {Head(0xFFFFFFFC), {0xFFFFFFFC, info}}, kFmtLines},
        // Zeros up to 4 GiB: empty chunks of id 0, the last one's header
        // across 2^32 (as in a file of zeros after a 12-byte head), or
        // ending there with more zeros after it.
        {"ZeroChunksUpTo4GiB", k4GiB, {Head(0xFFFFFFC4)}, kFmtLines},
        {"ZeroChunksEndingAt4GiB", k4GiB + 4096, {Head(0xFFFFFFC0)}, kFmtLines},
        // A list of size 0 whose type is read across 4 GiB: its entries
        // lie past 4 GiB, beyond the list.
        {"ListTypeReadAcross4GiB",
         k4GiB + 64,
         {Head(0xFFFFFFF6), {0xFFFFFFF6, Bytes("LIST") + Le32(0) + "INFO" + Chunk("INAM", Z("Past"))}},
         kFmtLines},
        // Fields stepped to across 4 GiB: short chunks whose fields lie past
        // 2^32, where 32-bit steps would take them from the file's start.
        {"FormatFieldsPast4GiB",
         k4GiB + 64,
         {Head(0xFFFFFFF6), {0xFFFFFFF6, Bytes("fmt ") + Le32(0) + Fmt(6, 8000)}},
         kFmtLines},
        {"MainHeaderFieldsPast4GiB",
         k4GiB + 64,
         {Head(0xFFFFFFCC), {0xFFFFFFCC, Bytes("LIST") + Le32(12) + "hdrl" + "avih" + Le32(0) + Avih(320, 240)}},
         kFmtLines},
        {"VideoFormatFieldsPast4GiB",
         k4GiB + 64,
         {Head(0xFFFFFFD0),
          {0xFFFFFFD0, Bytes("LIST") + Le32(36) + "hdrl" + "LIST" + Le32(24) + "strl" + Chunk("strh", "vids") + "strf" +
                           Le32(0) + StrfVideo(320, 240)}},
         kFmtLines},
        // Below 4 GiB everything is read as anywhere else: a text that
        // reaches past its list stops at the list's end, and the zeros after
        // the list are walked up to 2^32.
        {"TextsJustBelow4GiB",
         k4GiB + 256,
         {Head(0xFFFFFF00), {0xFFFFFF00, List("INFO", Chunk("INAM", Z("Last")) + ChunkSized("IART", 0x80, "Cut"))}},
         {"224 = 2", "225 = 44100", R"(187 "Last")", R"(165 "Cut")"}},
    };
}

class RiffSparse : public testing::TestWithParam<SparseCase> {};

// With 64-bit and with 32-bit positioning: the properties, a walk that ends
// after a few calls (the limit stops one that would not), and no byte read
// twice: the bytes read stay within a few buffers.
TEST_P(RiffSparse, WalkEndsAt4GiBWithNothingFromElsewhere)
{
    const SparseCase& c = GetParam();
    for (bool has64 : {true, false}) {
        SCOPED_TRACE(has64 ? "64-bit" : "32-bit");
        MemoryIo io({}, has64);
        io.MakeSparse(c.size, c.layout);
        io.callLimit = 2000;
        EXPECT_EQ(RunDocument(DirectEntryPoints(), io).properties(), c.expected);
        EXPECT_FALSE(io.OverCallLimit());
        EXPECT_LT(io.TotalCalls(), 40);
        int64_t bytesRead = 0;
        for (const IoCall& call : io.CallsOf(IoOp::Read)) bytesRead += call.b;
        EXPECT_LE(bytesRead, 4 * 2048);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RiffSparse, testing::ValuesIn(SparseCases()), CaseName());

} // namespace
} // namespace riffmeta::test
