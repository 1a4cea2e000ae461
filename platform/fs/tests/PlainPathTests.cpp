// Plain absolute paths are exactly the ones lexical normalisation leaves as they are (bar a
// trailing slash), and the shortcut normalises every spelling as std::filesystem does.

#include "platform/fs/PlainPath.h"

#include <gtest/gtest.h>

namespace quorin::fs {
namespace {

struct Spelling {
    std::string path;
    bool plain;
};

TEST(PlainPathTests, APathIsPlainOnlyWhenNormalisationLeavesItAndEverySpellingNormalisesAlike) {
    const std::vector<Spelling> spellings{
        {"/", true},
        {"/a", true},
        {"/a/b.c/d", true},
        {"/a/.b/..c/d..", true},
        {std::string("/na\xff" "me/x"), true},
        {"", false},
        {"a/b", false},
        {"./a", false},
        {"//a", false},
        {"/a//b", false},
        {"/a/./b", false},
        {"/a/../b", false},
        {"/a/b/", false},
        {"/a/b/.", false},
        {"/a/b/..", false},
        {"/.", false},
        {"/..", false},
        {"///", false},
    };
    for (const auto& spelling : spellings) {
        SCOPED_TRACE("\"" + spelling.path + "\"");
        const std::filesystem::path path(spelling.path);
        EXPECT_EQ(isPlainAbsolute(spelling.path), spelling.plain);
        EXPECT_EQ(lexicallyNormal(path).native(), path.lexically_normal().native());
        if (spelling.plain) {
            EXPECT_EQ(path.lexically_normal().native(), spelling.path);
        }
        if (spelling.path.size() > 1) {
            EXPECT_EQ(hasPlainComponents(std::string_view(spelling.path).substr(1)), spelling.plain);
        }
    }
}

}  // namespace
}  // namespace quorin::fs
