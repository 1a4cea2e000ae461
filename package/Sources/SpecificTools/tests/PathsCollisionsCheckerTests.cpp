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
    for (const auto& c : cases) {
        EXPECT_EQ(PathsCollisionsChecker(c.entries).collisionPath(c.path), c.expected) << c.path;
    }
}

TEST(PathsCollisionsCheckerTests, TopLevelPathsDropNestedOnesAndDuplicates) {
    EXPECT_EQ(PathsCollisionsChecker::topLevelNonCollidingPaths({"/a/b/c", "/a", "/b", "/A/x", "/a"}),
              (Paths{"/a", "/b", "/A/x"}));
    EXPECT_EQ(PathsCollisionsChecker::topLevelNonCollidingPaths({"/ab", "/a"}), (Paths{"/a", "/ab"}));
    EXPECT_EQ(PathsCollisionsChecker::topLevelNonCollidingPaths({}), Paths{});
}

TEST(PathsCollisionsCheckerTests, OneFolderReachedTwoWaysCollides) {
    quorin::xdg::TemporaryFolder root;
    const auto real = root.path() / "real";
    std::filesystem::create_directories(real / "sub");
    std::filesystem::create_directory_symlink(real, root.path() / "link");

    PathsCollisionsChecker checker({real});
    EXPECT_EQ(checker.collisionPath(root.path() / "link"), real);
    EXPECT_EQ(checker.collisionPath(root.path() / "link" / "sub" / "missing-file"), real);
    EXPECT_FALSE(checker.collidesPath(root.path()));

    const auto top = PathsCollisionsChecker::topLevelNonCollidingPaths({root.path() / "link" / "sub", real});
    EXPECT_EQ(top, Paths{real});
}

TEST(FileSizeIsZeroValueTransformerTests, OnlyTheNumberZeroIsZero) {
    EXPECT_TRUE(quorin::FileSizeIsZeroValueTransformer::transformedValue(QVariant(0)));
    EXPECT_TRUE(quorin::FileSizeIsZeroValueTransformer::transformedValue(QVariant(qint64{0})));
    EXPECT_FALSE(quorin::FileSizeIsZeroValueTransformer::transformedValue(QVariant(1)));
    EXPECT_FALSE(quorin::FileSizeIsZeroValueTransformer::transformedValue(QVariant(QStringLiteral("0"))));
    EXPECT_FALSE(quorin::FileSizeIsZeroValueTransformer::transformedValue(QVariant()));
}
