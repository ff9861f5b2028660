// The shapes of the parser's tables of cases: a file and the property lines
// it must yield; a file, a host Seek to fail, and the lines with and without
// that failure. Tests are named after their cases.
#ifndef RIFFMETA_TESTS_PROPERTY_CASES_H
#define RIFFMETA_TESTS_PROPERTY_CASES_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "document.h"
#include "riff_builder.h"

namespace riffmeta::test {

using Lines = std::vector<std::string>;

struct PropertyCase {
    const char* name;
    Bytes file;
    Lines expected;
    int16_t fileId = VW_FILE_ID_WAVE;
};

struct SeekFaultCase {
    const char* name;
    Bytes file;
    uint32_t offset; // the host Seek to this position fails
    Lines withFault;
    Lines withoutFault;
};

// `lines` after the form's id "RIFF", which option 113 emits first.
inline Lines AfterTheForm(Lines lines)
{
    lines.insert(lines.begin(), std::to_string(SO_PROPERTY_CONTAINER) + R"( "RIFF")");
    return lines;
}

inline void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }
inline void PrintTo(const SeekFaultCase& c, std::ostream* os) { *os << c.name; }

// The lines of the base properties: an extended one (a number or a text)
// starts with a number from SO_PROPERTY_EXTENDED_FIRST on.
inline Lines BaseLines(const Lines& lines)
{
    Lines base;
    for (const std::string& line : lines)
        if (std::strtoul(line.c_str(), nullptr, 10) < SO_PROPERTY_EXTENDED_FIRST) base.push_back(line);
    return base;
}

// For INSTANTIATE_TEST_SUITE_P: each test takes its case's name.
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

// The case's lines without the fault, then with the host's Seek to `offset`
// failing.
inline void ExpectSeekFault(const EntryPoints& vw, const SeekFaultCase& c, int16_t fileId)
{
    EXPECT_EQ(RunDocument(vw, c.file, fileId).properties(), c.withoutFault);
    std::optional<DocumentResult> faulted = RunDocumentFailingSeekTo(vw, c.file, c.offset, fileId);
    ASSERT_TRUE(faulted.has_value()) << "no host Seek to " << c.offset;
    EXPECT_EQ(faulted->properties(), c.withFault);
}

} // namespace riffmeta::test

#endif
