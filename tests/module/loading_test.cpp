/*
 * Drives a small in-memory AVI through the loaded module's table from open to properties, so a
 * failure here points at loading or at the basic call path.
 */
#include <gtest/gtest.h>

#include "loaded_module.h"
#include "riff_builder.h"

namespace riffmeta::test {
namespace {

TEST(LoadedModule, ReadsADocumentThroughItsTable)
{
    LoadedModule module;
    Bytes file = Riff("AVI ", List("hdrl", Chunk("avih", Avih(320, 240))));
    DocumentResult result = RunDocument(module.entryPoints(), file, VW_FILE_ID_AVI);
    EXPECT_EQ(result.openStatus, 0);
    EXPECT_STREQ(result.fileInfo.displayName, "Windows Video");
    EXPECT_EQ(result.properties(), (std::vector<std::string>{"203 = 320", "204 = 240"}));
}

} // namespace
} // namespace riffmeta::test
