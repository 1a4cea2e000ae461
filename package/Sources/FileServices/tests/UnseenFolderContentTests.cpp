// The walk marks every folder holding something no child node stands for, so that duplicate-folder
// matching never takes such a folder for a copy of one without that content.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string_view>

#include "FileServices/tests/FastWalkTestSupport.h"
#include "platform/fs/tests/CountingSystemCalls.h"

using namespace quorin;
using namespace walktest;

namespace {

// Refuses to open one folder for listing, as a folder without read permission would.
class RefusingSystemCalls final : public fs::testing::CountingSystemCalls {
public:
    explicit RefusingSystemCalls(std::string refused) : refused_(std::move(refused)) {}
    int openat2(int dirFd, const char* path, const struct open_how& how) const override {
        if (std::string_view(path) == refused_) {
            errno = EACCES;
            return -1;
        }
        return CountingSystemCalls::openat2(dirFd, path, how);
    }

private:
    const std::string refused_;
};

std::map<std::string, bool> unseenContentByFolder(const WalkFixture& fixture, std::initializer_list<const char*> folders) {
    std::map<std::string, bool> marks;
    for (const char* path : folders) {
        const auto folder = std::dynamic_pointer_cast<MatchingDirectoryNode>(fixture.processed.node(path));
        EXPECT_TRUE(folder) << path;
        if (folder) marks[path] = folder->hasUnseenContent();
    }
    return marks;
}

}  // namespace

TEST(UnseenFolderContentTests, FoldersTheWalkDidNotSeeWhollyAreMarked) {
    TempTree tree;
    tree.file("seen/a.txt");
    tree.file("seen/sub/b.txt");
    tree.folder("seen/empty");
    tree.file("holds-hidden/.cache/kept.bin");
    tree.file("holds-pipe/f.txt");
    tree.fifo("holds-pipe/pipe");
    tree.file("refused/secret.txt");
    WalkFixture fixture(tree);
    fixture.systemCalls = std::make_shared<RefusingSystemCalls>("refused");
    fixture.walkToEnd({fixture.specification()}, std::make_shared<InlineOperationQueue>());

    const std::map<std::string, bool> expected{
        {".", false},
        {"seen", false},
        {"seen/sub", false},
        {"seen/empty", false},
        {"holds-hidden", false},        // the hidden folder is a node of its own
        {"holds-hidden/.cache", true},  // ignored, so never entered
        {"holds-pipe", true},           // a FIFO becomes no node
        {"refused", true},              // its listing failed
    };
    EXPECT_EQ(unseenContentByFolder(fixture, {".", "seen", "seen/sub", "seen/empty", "holds-hidden", "holds-hidden/.cache",
                                              "holds-pipe", "refused"}),
              expected);
}

// An entry that vanished before the walk read it is no content any more; one the filter left out is.
TEST(UnseenFolderContentTests, EntriesLeftOutByTheFilterMarkTheirFolderAndVanishedOnesDoNot) {
    TempTree tree;
    tree.file("filtered/small.dat", "1");
    tree.file("filtered/large.dat", std::string(100, 'x'));
    tree.file("whole/large.dat", std::string(100, 'x'));
    tree.file("changing/gone.dat", std::string(100, 'x'));
    tree.file("changing/stays.dat", std::string(100, 'x'));
    WalkFixture fixture(tree);
    auto calls = std::make_shared<fs::testing::CountingSystemCalls>();
    calls->beforeStatx = [&tree](const std::string& name) {
        if (name == "gone.dat") std::filesystem::remove(tree / "changing/gone.dat");
    };
    fixture.systemCalls = calls;
    fixture.walkToEnd({fixture.specification(".", EnumerationFilter::minimumSize(50))}, std::make_shared<InlineOperationQueue>());

    EXPECT_EQ(unseenContentByFolder(fixture, {"filtered", "whole", "changing"}),
              (std::map<std::string, bool>{{"filtered", true}, {"whole", false}, {"changing", false}}));
}
