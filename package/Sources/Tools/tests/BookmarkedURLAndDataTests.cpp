/*
 * Checks that a reachable file yields its location together with bookmark data that resolves back
 * to the same path, and that a path with no file yields nothing at all.
 */
#include "Tools/Sources/BookmarkedURLAndData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace quorin;

TEST(BookmarkedURLAndDataTests, ReachableLocationGivesItsBookmarkAndDataUnreachableNothing) {
    const char* base = std::getenv("QUORIN_TEST_TMP");
    std::filesystem::path root = base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(root);
    std::string pattern = (root / "bookmarkXXXXXX").string();
    // mkdtemp replaces the six trailing X characters in place, so it needs a writable string, and
    // afterwards pattern holds the name of the new folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    std::ofstream(folder / "file.txt") << "x";

    auto result = bookmarkedURLAndData(FileUrl(folder / "file.txt"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->url.path(), folder / "file.txt");
    ASSERT_TRUE(result->data.has_value());
    auto resolved = TZBookmarkedURLTransformer::URLFromData(*result->data);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->path(), folder / "file.txt");

    EXPECT_FALSE(bookmarkedURLAndData(FileUrl(folder / "missing.txt")).has_value());
    std::filesystem::remove_all(folder);
}
