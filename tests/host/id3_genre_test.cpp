// An ID3 genre's references to the numbered list are named; every other
// text stays as stored.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "id3_genre.h"

namespace riffmeta::host {
namespace {

TEST(Id3Genre, ReferencesAreNamedOtherTextsStayAsStored)
{
    const struct {
        const char* stored;
        std::optional<std::string> named;
    } cases[] = {
        {"13", "Pop"},                   // 2.4 taggers: the number alone
        {"0", "Blues"},                  // both ends of the list
        {"191", "Psybient"},             //
        {"(13)", "Pop"},                 // 2.3: in parentheses
        {"(13)(17)", "Pop / Rock"},      // several
        {"(RX)", "Remix"},               // the two words
        {"(CR)", "Cover"},               //
        {"(4)Eurodisco", "Eurodisco"},   // a refinement is the more precise name
        {"(31)((I think)", "(I think)"}, // "((" is a refinement's "("
        {"((Foo)", "(Foo)"},             //
        {"Rock", std::nullopt},          // a name: as stored
        {"", std::nullopt},              //
        {"192", std::nullopt},           // past the list
        {"(192)", std::nullopt},         //
        {"1234", std::nullopt},          //
        {"13 ", std::nullopt},           // not a number alone
        {"(13", std::nullopt},           // not closed
        {"(abc)", std::nullopt},         // not a reference
        {"(13)(xyz)Jazz", std::nullopt}, // one that is not: the whole as stored
    };
    for (const auto& c : cases) EXPECT_EQ(Id3GenreName(c.stored), c.named) << '"' << c.stored << '"';
}

} // namespace
} // namespace riffmeta::host
