// With option 113 the walk reads the form's id: RIFF, RIFX (big-endian
// integers throughout), RF64 and BW64 (64-bit sizes in a ds64 chunk), and
// emits it as the container. A ds64 that is short, missing, not first, or
// whose sizes are absurd gives no value that the file does not hold. Files
// over 4 GiB as sparse layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "direct_entry_points.h"
#include "foundation_support.h"
#include "property_cases.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

constexpr int64_t k4GiB = int64_t{1} << 32;

std::string Line(uint32_t number, uint64_t value) { return std::to_string(number) + " = " + std::to_string(value); }
std::string Container(const char* id) { return std::to_string(SO_PROPERTY_CONTAINER) + " \"" + id + "\""; }
Lines Join(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Lines kFmt = {"224 = 2",
                    "225 = 44100",
                    Line(SO_PROPERTY_FORMAT_TAG, 1),
                    Line(SO_PROPERTY_BYTE_RATE, 176400),
                    Line(SO_PROPERTY_BLOCK_ALIGN, 4),
                    Line(SO_PROPERTY_BITS_PER_SAMPLE, 16)};
const Lines kBaseFmt = {"224 = 2", "225 = 44100"};
const Lines kTitle = {R"(187 "After")"};
const Bytes kInfo = List("INFO", Chunk("INAM", Z("After")));

// A case: the file, its lines with the option, and without it (as before
// the option existed: RF64's data chunk ends the walk, RIFX is read
// little-endian).
struct ContainerCase {
    const char* name;
    Bytes file;
    Lines withOption;
    Lines withoutOption;
};
void PrintTo(const ContainerCase& c, std::ostream* os) { *os << c.name; }

// The big-endian format of kFmt.
Bytes FmtBe() { return Be16(1) + Be16(2) + Be32(44100) + Be32(176400) + Be16(4) + Be16(16); }

std::vector<ContainerCase> ContainerCases()
{
    const Bytes fmt = Chunk("fmt ", Fmt(2, 44100));
    const Bytes data400 = ChunkSized("data", 0xFFFFFFFF, Fill(400));
    auto rf64 = [&](const char* id, const Bytes& ds64) { return Rf64(id, ds64 + fmt + data400 + kInfo); };
    const uint32_t formSize = 4 + 36 + 24 + 408 + static_cast<uint32_t>(kInfo.size());
    const Bytes ds64 = Chunk("ds64", Ds64(formSize, 400, 100));
    const Lines ds64Lines = {Line(SO_PROPERTY_DS64_FORM_SIZE, formSize), Line(SO_PROPERTY_DS64_SAMPLE_COUNT, 100)};
    return {
        {"RiffIsNamed", Riff("WAVE", fmt + Chunk("data", Fill(4))),
         Join({{Container("RIFF")}, kFmt, {Line(SO_PROPERTY_DATA_SIZE, 4)}}), kBaseFmt},
        // The data chunk's 0xFFFFFFFF stands for ds64's size, so the walk
        // goes on past the data to the list after it.
        {"Rf64TakesItsSizesFromDs64", rf64("RF64", ds64),
         Join({{Container("RF64")}, ds64Lines, kFmt, {Line(SO_PROPERTY_DATA_SIZE, 400)}, kTitle}), kBaseFmt},
        {"Bw64AsRf64", rf64("BW64", ds64),
         Join({{Container("BW64")}, ds64Lines, kFmt, {Line(SO_PROPERTY_DATA_SIZE, 400)}, kTitle}), kBaseFmt},
        // Sizes that a writer filled in although it wrote RF64 are taken.
        {"Rf64WithItsOwnSizes", ChunkSized("RF64", formSize, "WAVE" + ds64 + fmt + Chunk("data", Fill(400)) + kInfo),
         Join({{Container("RF64")}, ds64Lines, kFmt, {Line(SO_PROPERTY_DATA_SIZE, 400)}, kTitle}),
         Join({kBaseFmt, kTitle})},
        {"Ds64SaysMoreDataThanTheFileHolds", rf64("RF64", Chunk("ds64", Ds64(formSize, 100000, 25000))),
         Join({{Container("RF64"), Line(SO_PROPERTY_DS64_FORM_SIZE, formSize),
                Line(SO_PROPERTY_DS64_SAMPLE_COUNT, 25000)},
               kFmt,
               {Line(SO_PROPERTY_DATA_SIZE, 400 + kInfo.size())}}),
         kBaseFmt},
        // No ds64, or not first: the data chunk's size says nothing, and the
        // walk ends there as in a RIFF form.
        {"Ds64Missing", Rf64("RF64", fmt + data400 + kInfo), Join({{Container("RF64")}, kFmt}), kBaseFmt},
        {"Ds64NotFirst", Rf64("RF64", fmt + ds64 + data400 + kInfo), Join({{Container("RF64")}, kFmt}), kBaseFmt},
        // A short ds64 gives the values that lie inside it.
        {"Ds64OfSixteenBytes", rf64("RF64", Chunk("ds64", Ds64(formSize, 400, 100).substr(0, 16))),
         Join({{Container("RF64"), Line(SO_PROPERTY_DS64_FORM_SIZE, formSize)},
               kFmt,
               {Line(SO_PROPERTY_DATA_SIZE, 400)},
               kTitle}),
         kBaseFmt},
        {"Ds64OfFourBytes", rf64("RF64", Chunk("ds64", Ds64(formSize, 400, 100).substr(0, 4))),
         Join({{Container("RF64")}, kFmt}), kBaseFmt},
        // Sizes from 2^62 on are none: the form is cut to the file, the data
        // chunk's size stays unknown.
        {"Ds64SizesAbsurd", rf64("RF64", Chunk("ds64", Ds64(uint64_t{1} << 63, ~uint64_t{0}, uint64_t{1} << 62))),
         Join({{Container("RF64")}, kFmt}), kBaseFmt},
        {"FileEndsInsideDs64",
         rf64("RF64", ds64).substr(0, 12 + 8 + 12),
         {Container("RF64"), Line(SO_PROPERTY_DS64_FORM_SIZE, formSize)},
         {}},
        // RIFX: every size and number field big-endian.
        {"RifxBigEndianThroughout",
         Rifx("WAVE", ChunkBe("fmt ", FmtBe()) + ChunkBe("fact", Be32(100)) + ChunkBe("data", Fill(400)) +
                          ListBe("INFO", ChunkBe("INAM", Z("After")))),
         Join({{Container("RIFX")},
               kFmt,
               {Line(SO_PROPERTY_FACT_SAMPLES, 100), Line(SO_PROPERTY_DATA_SIZE, 400)},
               kTitle}),
         // Little-endian: the format's fields swapped, the fact chunk's size
         // of 4 read as 2^26, so the walk ends there.
         {"224 = 512", "225 = 1152122880"}},
        {"RifxCutInsideTheData",
         Rifx("WAVE", ChunkBe("fmt ", FmtBe()) + ChunkBe("data", Fill(400))).substr(0, 12 + 24 + 8 + 100),
         Join({{Container("RIFX")}, kFmt, {Line(SO_PROPERTY_DATA_SIZE, 100)}}),
         {"224 = 512", "225 = 1152122880"}},
        // Another id: read as RIFF, as without the option, and not named.
        {"OtherIdIsNotNamed", ChunkSized("RIFY", 48, "WAVE" + fmt), kFmt, kBaseFmt},
    };
}

class Containers : public testing::TestWithParam<ContainerCase> {};

TEST_P(Containers, ReadWithTheOptionOnly)
{
    const ContainerCase& c = GetParam();
    {
        ExtendedPropertiesOption off;
        EXPECT_EQ(RunDocument(DirectEntryPoints(), c.file).properties(), c.withoutOption) << "option off";
    }
    ExtendedPropertiesOption on(1);
    EXPECT_EQ(RunDocument(DirectEntryPoints(), c.file).properties(), c.withOption) << "option on";
}

INSTANTIATE_TEST_SUITE_P(Cases, Containers, testing::ValuesIn(ContainerCases()), CaseName());

// RF64 files over 4 GiB: the data size from ds64, cut to the file's 64-bit
// length; the walk ends with the data chunk (no 32-bit position lies past
// it), after a few calls.
struct WideCase {
    const char* name;
    int64_t size;
    Bytes ds64;
    Lines expected; // after the container
};

TEST(Containers, Rf64DataOver4GiB)
{
    const Bytes fmt = Chunk("fmt ", Fmt(2, 44100));
    const uint64_t dataSize = uint64_t{5} << 30; // 5 GiB
    const int64_t headerEnd = 12 + 36 + 24 + 8;
    const int64_t whole = headerEnd + static_cast<int64_t>(dataSize);
    const WideCase cases[] = {
        {"whole", whole, Chunk("ds64", Ds64(whole - 8, dataSize, dataSize / 4)),
         Join({{Line(SO_PROPERTY_DS64_FORM_SIZE, whole - 8), Line(SO_PROPERTY_DS64_SAMPLE_COUNT, dataSize / 4)},
               kFmt,
               {Line(SO_PROPERTY_DATA_SIZE, dataSize)}})},
        {"cut at 4.5 GiB", k4GiB + (k4GiB >> 3), Chunk("ds64", Ds64(whole - 8, dataSize, dataSize / 4)),
         Join({{Line(SO_PROPERTY_DS64_FORM_SIZE, whole - 8), Line(SO_PROPERTY_DS64_SAMPLE_COUNT, dataSize / 4)},
               kFmt,
               {Line(SO_PROPERTY_DATA_SIZE, k4GiB + (k4GiB >> 3) - headerEnd)}})},
        // A 28-byte ds64 with an absurd data size: no data size at all.
        {"absurd data size", whole, Chunk("ds64", Ds64(whole - 8, uint64_t{1} << 62, 0)),
         Join({{Line(SO_PROPERTY_DS64_FORM_SIZE, whole - 8), Line(SO_PROPERTY_DS64_SAMPLE_COUNT, 0)}, kFmt})},
    };
    ExtendedPropertiesOption on(1);
    for (const WideCase& c : cases)
        for (bool has64 : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (has64 ? ", 64-bit" : ", 32-bit"));
            MemoryIo io({}, has64);
            io.MakeSparse(c.size,
                          {{0, Bytes("RF64") + Le32(0xFFFFFFFF) + "WAVE" + c.ds64 + fmt + "data" + Le32(0xFFFFFFFF)}});
            io.callLimit = 2000;
            Lines expected = Join({{Container("RF64")}, c.expected});
            // Without 64-bit positions the file's length past 2^32 - 1 is
            // not known: the data size is not given rather than guessed.
            if (!has64 && expected.back().rfind(std::to_string(SO_PROPERTY_DATA_SIZE), 0) == 0) expected.pop_back();
            EXPECT_EQ(RunDocument(DirectEntryPoints(), io).properties(), expected);
            EXPECT_FALSE(io.OverCallLimit());
            EXPECT_LT(io.TotalCalls(), 40);
        }
}

} // namespace
} // namespace riffmeta::test
