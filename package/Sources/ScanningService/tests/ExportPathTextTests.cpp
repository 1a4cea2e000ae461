/*
 * Checks that a path of arbitrary bytes can be stored in JSON, which holds valid UTF-8, and be
 * read back byte for byte. The export escapes what cannot be written as it stands and the import
 * reverses it.
 */
#include <gtest/gtest.h>

#include <string>

#include "FileModel/Sources/Text/UnicodeText.h"
#include "ScanningService/Sources/Export/ExportPathText.h"
#include "Tools/Sources/Value.h"

using namespace quorin;

namespace {

struct PathCase {
    const char* name;
    std::string bytes;
    bool writtenUnchanged;
};

// The row for the escape range is valid UTF-8 and is altered all the same; left as it is, it could
// be mistaken for an escape on import.
const PathCase kPaths[] = {
    {"ascii", "/home/a/b.txt", true},
    {"utf8", "/m\xC3\xBCsic/\xE2\x82\xAC.mp3", true},
    {"bytes FF FE", "/data/\xFF\xFE.bin", false},
    {"truncated sequence", "/data/\xE2\x82", false},
    {"overlong slash", "/data/\xC0\xAF", false},
    {"encoded surrogate", "/data/\xED\xA0\x80", false},
    {"code point of the escape range", "/data/\xF4\x8F\xBE\x80", false},
    {"empty", "", true},
};

}  // namespace

TEST(ExportPathText, EveryPathSurvivesJSONTextUnchanged) {
    for (const auto& path : kPaths) {
        SCOPED_TRACE(path.name);
        const auto text = exportPathText(path.bytes);
        EXPECT_TRUE(isValidUTF8(text));
        EXPECT_EQ(text == path.bytes, path.writtenUnchanged);
        // Through JSON text and back: nothing throws and not one byte changes.
        auto parsed = Value::parse(Value(text).dump());
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(importPathText(*parsed->stringValue()), path.bytes);
    }
}

// Replacing invalid bytes with one common character would make different files share a path.
TEST(ExportPathText, DistinctInvalidNamesStayDistinct) {
    EXPECT_NE(exportPathText("a\xFF"), exportPathText("a\xFE"));
    EXPECT_NE(exportPathText("a\xFF"), exportPathText("a\xEF\xBF\xBD"));  // not the replacement character
}
