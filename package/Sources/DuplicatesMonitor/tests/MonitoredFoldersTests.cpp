#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "DuplicatesMonitor/Sources/FileSystemMonitor/MonitoredFolders.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;

namespace {

using Names = std::vector<std::string>;

// a/{b/c, bc/x, x/{y/deep, z}, y, .h, link -> x, file}, and b beside a.
class SplitTree {
public:
    SplitTree() {
        for (const char* folder : {"a/b/c", "a/bc/x", "a/x/y/deep", "a/x/z", "a/y", "a/.h", "b"}) {
            std::filesystem::create_directories(dir_.path() / folder);
        }
        std::filesystem::create_directory_symlink(dir_.path() / "a/x", dir_.path() / "a/link");
        std::ofstream(dir_.path() / "a/file") << "x";
    }

    std::filesystem::path operator/(const std::string& relative) const { return dir_.path() / relative; }

    std::vector<std::filesystem::path> paths(const Names& names) const {
        std::vector<std::filesystem::path> paths;
        for (const auto& name : names) paths.push_back(dir_.path() / name);
        return paths;
    }
    std::set<std::string> names(const std::set<std::filesystem::path>& paths) const {
        std::set<std::string> names;
        for (const auto& path : paths) names.insert(path.lexically_relative(dir_.path()).native());
        return names;
    }

private:
    xdg::TemporaryFolder dir_;
};

struct SplitCase {
    const char* name;
    Names observed;
    Names ignored;
    std::set<std::string> nonRecursive;
    std::set<std::string> recursive;
};

class MonitoredFoldersSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(MonitoredFoldersSplit, WatchesAroundTheIgnoredFolders) {
    const SplitTree tree;
    const auto& wanted = GetParam();
    const auto folders = MonitoredFolders::split(tree.paths(wanted.observed), tree.paths(wanted.ignored));
    EXPECT_EQ(tree.names(folders.nonRecursive), wanted.nonRecursive);
    EXPECT_EQ(tree.names(folders.recursive), wanted.recursive);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MonitoredFoldersSplit,
    ::testing::Values(
        SplitCase{"Empty", {}, {}, {}, {}},
        SplitCase{"OneFolder", {"a"}, {}, {}, {"a"}},
        SplitCase{"NestedObservedFoldersCollapse", {"a/b", "a"}, {}, {}, {"a"}},
        // Nothing of an ignored folder is watched, even when it was also asked for.
        SplitCase{"ObservedFolderIgnored", {"a"}, {"a"}, {}, {}},
        SplitCase{"ObservedInsideIgnored", {"a/x/y"}, {"a/x"}, {}, {}},
        // Hidden .h, the link and the file are no folders to stream; y below x is left out.
        SplitCase{"IgnoredTwoLevelsDown", {"a"}, {"a/x/y"}, {"a", "a/x"}, {"a/b", "a/bc", "a/y", "a/x/z"}},
        SplitCase{"IgnoredElsewhere", {"a"}, {"b"}, {}, {"a"}},
        // By components: a/bc/x is not inside a/b, so a/b is streamed whole and nothing else is watched.
        SplitCase{"IgnoredBesideByNameOnly", {"a/b"}, {"a/bc/x"}, {}, {"a/b"}},
        SplitCase{"IgnoredSiblingsStayOut", {"a"}, {"a/x", "a/y"}, {"a"}, {"a/b", "a/bc"}},
        SplitCase{"IgnoredInsideIgnoredCountsOnce", {"a"}, {"a/x/y", "a/x"}, {"a"}, {"a/b", "a/bc", "a/y"}},
        SplitCase{"IgnoredOnTwoWays", {"a"}, {"a/x/y", "a/bc/x"}, {"a", "a/x", "a/bc"}, {"a/b", "a/y", "a/x/z"}},
        SplitCase{"PathsAsTypedAreNormalised", {"a/./", "a/b/../b/c"}, {"a//x/y/"}, {"a", "a/x"}, {"a/b", "a/bc", "a/y", "a/x/z"}},
        // A folder on the way that is not there yet is still watched (its watch stays idle).
        SplitCase{"MissingWay", {"a"}, {"a/gone/y"}, {"a", "a/gone"}, {"a/b", "a/bc", "a/x", "a/y"}},
        // A way that cannot be listed adds no sub-folders; the walk goes on above it.
        SplitCase{"WayThatIsNoFolder", {"a"}, {"a/file/y"}, {"a", "a/file"}, {"a/b", "a/bc", "a/x", "a/y"}},
        SplitCase{"TwoObservedTops", {"a/b", "a/x"}, {"a/x/z"}, {"a/x"}, {"a/b", "a/x/y"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MonitoredFoldersTests, AnUnreadableFolderOnTheWayAddsNoSubfolders) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    const SplitTree tree;
    ::chmod((tree / "a/x").c_str(), 0300);
    const auto folders = MonitoredFolders::split(tree.paths({"a"}), tree.paths({"a/x/y"}));
    ::chmod((tree / "a/x").c_str(), 0700);
    EXPECT_EQ(tree.names(folders.nonRecursive), (std::set<std::string>{"a", "a/x"}));
    EXPECT_EQ(tree.names(folders.recursive), (std::set<std::string>{"a/b", "a/bc", "a/y"})) << "the walk goes on above";
}

TEST(MonitoredFoldersTests, HiddenNamesStartWithADot) {
    EXPECT_TRUE(MonitoredFolders::isHidden("/a/.git"));
    EXPECT_TRUE(MonitoredFolders::isHidden(".cache"));
    EXPECT_FALSE(MonitoredFolders::isHidden("/a/b.c"));
    EXPECT_FALSE(MonitoredFolders::isHidden("/"));
}

}  // namespace
