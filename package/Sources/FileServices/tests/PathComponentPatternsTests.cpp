#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileServices/Sources/Differences/PathComponentPatterns.h"

using namespace quorin;

namespace {

// The patterns read one component at a time, own name first: what a path's list must equal
// however the folders' lists are remembered and shared.
std::vector<PathComponentPattern> readOneByOne(const std::vector<std::string>& components) {
    std::vector<PathComponentPattern> patterns;
    for (std::size_t i = components.size(); i-- > 0;) {
        if (auto detected = detectPathComponentPattern(components[i], i + 1 == components.size()); detected.pattern) {
            patterns.push_back(std::move(*detected.pattern));
        }
    }
    return patterns;
}

}  // namespace

// Paths met in this order on one thread, so later ones find the folders of earlier ones
// remembered: folders that differ, even where their names run together alike, never share.
TEST(PathComponentPatternsTests, EveryPathReadsAsItsComponentsOneByOne) {
    const std::vector<std::vector<std::string>> paths{
        {"/", "Backup 2", "Trip", "a.txt"},
        {"/", "Backup", " 2Trip", "a.txt"},  // the same bytes as the one above without separators
        {"/", "Backup 2", "Trip", "b copy.txt"},
        {"/", "Backup 2", "Trip", "a.txt"},
        {"/", "Backup 2", "Trip copy", "a.txt"},
        {"~", "untitled folder", "Backup 2", "Trip", "a.txt"},
        {"~", "a (3).txt"},
        {"a copy.txt"},
        {"/", "Backup 2"},
    };
    for (const auto& path : paths) {
        bool thumbnail = false;
        const auto patterns = detectPathComponentPatterns(path, thumbnail);
        const auto expected = readOneByOne(path);
        ASSERT_EQ(patterns.size(), expected.size()) << path.back() << " in folder " << path[path.size() > 1 ? path.size() - 2 : 0];
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(patterns[i], expected[i]) << path.back() << " pattern " << i;
    }
}

// Copies in one folder without markers of their own keep one list between them; a copy whose own
// name has a marker keeps its own, with the same folder patterns after it.
TEST(PathComponentPatternsTests, CopiesInOneFolderShareItsList) {
    bool thumbnail = false;
    const auto first = detectPathComponentPatterns({"/", "untitled folder", "Backup 2", "a.txt"}, thumbnail);
    const auto second = detectPathComponentPatterns({"/", "untitled folder", "Backup 2", "b.txt"}, thumbnail);
    const auto marked = detectPathComponentPatterns({"/", "untitled folder", "Backup 2", "b copy.txt"}, thumbnail);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first.begin(), second.begin()) << "one list for the folder";
    ASSERT_EQ(marked.size(), 3u);
    EXPECT_TRUE(marked[0].isLastComponent);
    EXPECT_EQ(PathComponentPatterns(std::vector<PathComponentPattern>(marked.begin() + 1, marked.end())), first);
}

TEST(PathComponentPatternsTests, ListsCompareByTheirPatterns) {
    PathComponentPattern folder;
    folder.component = "Backup 2";
    folder.strippedComponent = "Backup";
    folder.numberOfSuffixMatchingNumberPatterns = 1;
    PathComponentPattern own = folder;
    own.isLastComponent = true;
    const PathComponentPatterns none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.begin(), none.end());
    EXPECT_EQ(none, PathComponentPatterns(std::vector<PathComponentPattern>{}));
    EXPECT_EQ(PathComponentPatterns({own, folder}), PathComponentPatterns({own, folder}));
    EXPECT_FALSE(PathComponentPatterns({own, folder}) == PathComponentPatterns({folder, own}));
    EXPECT_FALSE(PathComponentPatterns({own}) == PathComponentPatterns({own, folder}));
    EXPECT_FALSE(none == PathComponentPatterns({folder}));
}
