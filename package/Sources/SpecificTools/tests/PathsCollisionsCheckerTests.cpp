/*
 * Checks when one path counts as lying inside another, and how a list is reduced to its outermost
 * folders. Containment is compared by whole components, with symbolic links resolved where the
 * paths exist. The outermost mask is held against a fixed table and also against a slow pairwise
 * answer built from the collision check, so the two ways of deciding must agree. A last test
 * covers the transformer that recognises a file size of zero.
 */
#include "SpecificTools/Sources/PathsCollisionsChecker.h"

#include "SpecificTools/Sources/FileSizeIsZeroValueTransformer.h"
#include "platform/xdg/TemporaryFolder.h"

#include <gtest/gtest.h>

using quorin::PathsCollisionsChecker;
using Paths = std::vector<std::filesystem::path>;

TEST(PathsCollisionsCheckerTests, ContainmentIsByWholeCaseSensitiveComponents) {
    struct Case {
        Paths entries;
        const char* path;
        std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
        {{"/Users/a"}, "/Users/a/Music", std::filesystem::path("/Users/a")},
        {{"/Users/a"}, "/Users/a", std::filesystem::path("/Users/a")},
        {{"/Users/a/"}, "/Users/a", std::filesystem::path("/Users/a/")},
        {{"/Users/a"}, "/Users/ab", std::nullopt},
        {{"/users/A"}, "/Users/a/Music", std::nullopt},
        {{"/a/b/c", "/a"}, "/a/b/c/d", std::filesystem::path("/a/b/c")},  // first in list order
        {{"/x", ""}, "/y", std::filesystem::path("")},                     // an empty entry contains all
        {{"/x"}, "", std::nullopt},                                         // an empty path collides with none
        {{"/a/./b"}, "/a/b/c", std::filesystem::path("/a/./b")},
        {{"/a/b"}, "/a", std::nullopt},
    };
    // The result is the colliding entry exactly as it was given, so "/Users/a/" keeps its slash
    // and "/a/./b" its dot. "/Users/ab" does not collide with "/Users/a" because a shared text
    // prefix is not a shared component.
    for (const auto& c : cases) {
        EXPECT_EQ(PathsCollisionsChecker(c.entries).collisionPath(c.path), c.expected) << c.path;
    }
}

TEST(PathsCollisionsCheckerTests, TopLevelPathsDropNestedOnesAndDuplicates) {
    // "/a/b/c" falls away under "/a" and the second "/a" is a duplicate, while "/A/x" stays
    // because case counts.
    EXPECT_EQ(PathsCollisionsChecker::topLevelNonCollidingPaths({"/a/b/c", "/a", "/b", "/A/x", "/a"}),
              (Paths{"/a", "/b", "/A/x"}));
    // The result need not follow the input order: "/a" comes out ahead of "/ab" although it was
    // given second.
    EXPECT_EQ(PathsCollisionsChecker::topLevelNonCollidingPaths({"/ab", "/a"}), (Paths{"/a", "/ab"}));
    EXPECT_EQ(PathsCollisionsChecker::topLevelNonCollidingPaths({}), Paths{});
}

TEST(PathsCollisionsCheckerTests, OneFolderReachedTwoWaysCollides) {
    quorin::xdg::TemporaryFolder root;
    const auto real = root.path() / "real";
    std::filesystem::create_directories(real / "sub");
    std::filesystem::create_directory_symlink(real, root.path() / "link");

    // The entry is the real folder and the queries go through the link, so a match needs the link
    // to be resolved. This must also work when the last component does not exist, as with
    // missing-file. The parent folder does not collide, since containment runs one way only.
    PathsCollisionsChecker checker({real});
    EXPECT_EQ(checker.collisionPath(root.path() / "link"), real);
    EXPECT_EQ(checker.collisionPath(root.path() / "link" / "sub" / "missing-file"), real);
    EXPECT_FALSE(checker.collidesPath(root.path()));

    const auto top = PathsCollisionsChecker::topLevelNonCollidingPaths({root.path() / "link" / "sub", real});
    EXPECT_EQ(top, Paths{real});
}

// Each path against every other with collidesPath: what outermostMask must answer without the
// pairs.
std::vector<bool> pairwiseOutermost(const Paths& paths) {
    // Every path starts as kept and can only be struck out, so the inner loop may stop as soon as
    // its flag turns false.
    std::vector<bool> kept(paths.size(), true);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        for (std::size_t j = 0; j < paths.size() && kept[i]; ++j) {
            // The checker holds path j and is asked about path i, so a hit means that i lies in j
            // or is the same folder.
            if (j == i || !PathsCollisionsChecker({paths[j]}).collidesPath(paths[i])) continue;
            // Asking the other way round tells the two apart: containment in both directions means
            // one folder under two names. Of such a pair only the earlier index is kept, so {real,
            // real/, real} gives true, false, false.
            const bool sameFolder = PathsCollisionsChecker({paths[i]}).collidesPath(paths[j]);
            if (!sameFolder || j < i) kept[i] = false;
        }
    }
    return kept;
}

TEST(PathsCollisionsCheckerTests, OutermostPathsAreThoseNoOtherPathContains) {
    quorin::xdg::TemporaryFolder root;
    const auto real = root.path() / "real";
    std::filesystem::create_directories(real / "sub" / "deep");
    std::filesystem::create_directories(root.path() / "other");
    std::filesystem::create_directory_symlink(real, root.path() / "link");
    // This link sits beside its target inside the real folder, so sub-alias and sub are one folder
    // reached by two names in the same tree.
    std::filesystem::create_directory_symlink(real / "sub", real / "sub-alias");
    const auto link = root.path() / "link";
    struct Case {
        const char* name;
        Paths paths;
        std::vector<bool> expected;
    };
    // The mask has one flag per input path, in input order. For equal folders the first one given
    // wins, whether it is the link or the real folder.
    const Case cases[] = {
        {"nested and apart", {real / "sub", real, root.path() / "other"}, {false, true, true}},
        {"repeated", {real, real / "", real}, {true, false, false}},
        {"a link, then its folder", {link, real}, {true, false}},
        {"a folder, then a link to it", {real, link}, {true, false}},
        {"inside a link to a folder given", {link / "sub" / "deep", real}, {false, true}},
        {"a link inside its own target", {real / "sub-alias", real / "sub"}, {true, false}},
        {"missing paths by components", {real / "gone" / "x", real / "gone", root.path() / "gone2"}, {false, true, true}},
        {"similar names", {root.path() / "re", real, root.path() / "real2"}, {true, true, true}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        // The first check pins the expected flags and the second compares with the pairwise
        // answer, so a wrong table row and a wrong mask can be told apart.
        EXPECT_EQ(PathsCollisionsChecker::outermostMask(c.paths), c.expected) << c.name;
        EXPECT_EQ(PathsCollisionsChecker::outermostMask(c.paths), pairwiseOutermost(c.paths)) << c.name;
    }
}

// Type matters as well as value: the text "0" and an invalid variant do not count as zero, though
// QVariant could convert both to the number 0.
TEST(FileSizeIsZeroValueTransformerTests, OnlyTheNumberZeroIsZero) {
    EXPECT_TRUE(quorin::FileSizeIsZeroValueTransformer::transformedValue(QVariant(0)));
    EXPECT_TRUE(quorin::FileSizeIsZeroValueTransformer::transformedValue(QVariant(qint64{0})));
    EXPECT_FALSE(quorin::FileSizeIsZeroValueTransformer::transformedValue(QVariant(1)));
    EXPECT_FALSE(quorin::FileSizeIsZeroValueTransformer::transformedValue(QVariant(QStringLiteral("0"))));
    EXPECT_FALSE(quorin::FileSizeIsZeroValueTransformer::transformedValue(QVariant()));
}
