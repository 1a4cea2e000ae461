/*
 * Checks how KeptFolders opens folders below a root, reuses the descriptors it keeps and gives
 * them up. The tests build a temporary tree, ask for folders by relative path, and compare device
 * and inode numbers to prove which folder a descriptor leads to. Recorded open calls show where an
 * open started, and counts of open descriptors show what was closed. Where a refusal is told by
 * errno, errno is cleared just before the call so that an older value cannot pass for the new one.
 */
#include "platform/fs/KeptFolders.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/tests/CountingSystemCalls.h"
#include "platform/fs/tests/DescriptorBudget.h"
#include "platform/fs/tests/WalkTestSupport.h"

namespace quorin::fs {
namespace {

using testing::CountingSystemCalls;
using testing::DescriptorBudget;
using testing::TempTree;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Follows links, as stat does, and throws on failure, so a mistyped path stops the test instead of
// yielding an identity to compare.
FileIdentity identityOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("stat failed");
    return {info.st_dev, info.st_ino};
}

// Returns an empty identity on failure rather than throwing, so a bad descriptor shows up in the
// comparison that uses it.
FileIdentity identityOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return {};
    return {info.st_dev, info.st_ino};
}

// The names opened since `from`, as the system calls were given them.
std::vector<std::string> namesSince(const CountingSystemCalls& calls, std::size_t from) {
    // `from` is an earlier size of the same list, so it must not exceed the present one.
    const auto names = calls.openedNames();
    return {names.begin() + static_cast<std::ptrdiff_t>(from), names.end()};
}

TEST(KeptFoldersTest, OpensFromTheNearestKeptFolder) {
    TempTree tree;
    tree.file("a/b/c/d/file");
    auto calls = std::make_shared<CountingSystemCalls>();
    KeptFolders kept(8, calls);
    const FolderRoot root{tree.root(), identityOf(tree.root())};

    auto ab = kept.folder(root, "a/b");
    ASSERT_TRUE(ab);
    EXPECT_EQ(identityOf(ab->get()), identityOf(tree / "a/b"));
    // "a/b" is opened in one call relative to the root, not one component at a time.
    EXPECT_EQ(namesSince(*calls, 0), (std::vector<std::string>{tree.root().native(), "a/b"})) << "the root, then below it";

    const auto before = calls->openedNames().size();
    // open() hands over a plain descriptor that the caller must close. It is not kept, which is
    // why a/b/c is missing from the final count.
    const int c = kept.open(root, "a/b/c", kFolderFlags);
    ASSERT_GE(c, 0);
    EXPECT_EQ(identityOf(c), identityOf(tree / "a/b/c"));
    ::close(c);
    EXPECT_EQ(namesSince(*calls, before), std::vector<std::string>{"c"}) << "one name, from the kept parent";

    const auto again = calls->openedNames().size();
    auto d = kept.folder(root, "a/b/c/d");
    ASSERT_TRUE(d);
    EXPECT_EQ(kept.folder(root, "a/b/c/d"), d) << "kept";
    EXPECT_EQ(kept.folder(root, "a/b"), ab);
    // The nearest kept folder is still a/b, so "c/d" is what remains to open. The two repeated
    // lookups add no open at all.
    EXPECT_EQ(namesSince(*calls, again), std::vector<std::string>{"c/d"});
    EXPECT_EQ(kept.keptCount(), 3u) << "the root, a/b and a/b/c/d";
}

TEST(KeptFoldersTest, KeepsAtMostItsCapacityAndADescriptorInUseStaysOpen) {
    TempTree tree;
    for (int i = 0; i < 10; ++i) tree.folder("f" + std::to_string(i));
    const auto before = DescriptorBudget::openCount();
    {
        KeptFolders kept(3);
        const FolderRoot root{tree.root(), std::nullopt};
        auto first = kept.folder(root, "f0");
        ASSERT_TRUE(first);
        // Nine more folders go through three places, which pushes f0 out while `first` still holds
        // its descriptor.
        for (int i = 1; i < 10; ++i) ASSERT_TRUE(kept.folder(root, "f" + std::to_string(i)));
        EXPECT_EQ(kept.keptCount(), 3u);
        EXPECT_EQ(DescriptorBudget::openCount(), before + 4) << "three kept, and the one held";
        EXPECT_EQ(identityOf(first->get()), identityOf(tree / "f0")) << "held, it stays open";
        first.reset();
        EXPECT_EQ(DescriptorBudget::openCount(), before + 3);
        kept.release();
        EXPECT_EQ(kept.keptCount(), 0u);
        EXPECT_EQ(DescriptorBudget::openCount(), before);
        // The object stays usable after release(). What this call opens again must be closed by
        // the destructor, as the count after the block checks.
        ASSERT_TRUE(kept.folder(root, "f1"));
    }
    EXPECT_EQ(DescriptorBudget::openCount(), before);
}

// A root is opened by its path only while none of its descriptors is kept, and must then be the
// folder it first was, and the folder the caller names: a root renamed and replaced, or a link
// re-pointed, is refused, and nothing below it opened.
TEST(KeptFoldersTest, ARootIsTheFolderItFirstNamedAndTheOneTheCallerNames) {
    TempTree tree;
    tree.file("root/sub/file");
    tree.file("other/sub/file");
    const auto path = tree / "root";
    const auto walked = identityOf(path);

    KeptFolders kept;
    ASSERT_TRUE(kept.folder({path, walked}, "sub"));
    std::filesystem::rename(path, tree / "moved");
    // The path now leads to "other", while the folder first walked lives on as "moved". Both
    // contain "sub", so opening the wrong one would succeed and only the identity tells them
    // apart.
    std::filesystem::create_directory_symlink(tree / "other", path);
    auto stillKept = kept.folder({path, walked}, "sub");
    ASSERT_TRUE(stillKept) << "kept before, the folder walked";
    EXPECT_EQ(identityOf(stillKept->get()), identityOf(tree / "moved/sub"));

    kept.release();
    errno = 0;
    EXPECT_FALSE(kept.folder({path, walked}, "sub"));
    EXPECT_EQ(errno, ESTALE);
    errno = 0;
    // This caller names no identity, so the refusal comes from the root identity remembered from
    // the first open, which release() does not forget.
    EXPECT_LT(kept.open({path, std::nullopt}, "sub", kFolderFlags), 0) << "first opened as another folder";
    EXPECT_EQ(errno, ESTALE);

    KeptFolders fresh;
    errno = 0;
    // A new object remembers nothing about this path, so here only the identity passed by the
    // caller can cause the refusal.
    EXPECT_FALSE(fresh.folder({path, walked}, "sub")) << "the caller names the folder walked";
    EXPECT_EQ(errno, ESTALE);
    EXPECT_TRUE(fresh.folder({path, std::nullopt}, "sub")) << "a caller naming none takes what the link names";
    errno = 0;
    EXPECT_FALSE(fresh.folder({path, walked}, "")) << "nor is it taken once another caller opened it";
    EXPECT_EQ(errno, ESTALE);
}

TEST(KeptFoldersTest, NothingBelowAKeptFolderIsOpenedThroughALink) {
    TempTree tree;
    tree.file("root/a/b/file");
    tree.file("outside/file");
    const auto root = tree / "root";
    KeptFolders kept;
    ASSERT_TRUE(kept.folder({root, std::nullopt}, "a"));
    std::filesystem::rename(root / "a" / "b", root / "a" / "moved");
    std::filesystem::create_directory_symlink(tree / "outside", root / "a" / "b");
    // O_NOFOLLOW guards only the last component, and the link here is "b" in the middle.
    // outside/file exists, so following the link would succeed.
    EXPECT_LT(kept.open({root, std::nullopt}, "a/b/file", O_PATH | O_NOFOLLOW | O_CLOEXEC), 0);
    EXPECT_FALSE(kept.folder({root, std::nullopt}, "a/b"));
    // From "a" the two ".." climb to the root and then above it, where "outside" really exists, so
    // a plain open would find it.
    EXPECT_FALSE(kept.folder({root, std::nullopt}, "a/../../outside"));
}

// Out of descriptors, the kept ones no caller holds are closed and the open tried again.
TEST(KeptFoldersTest, RunningOutOfDescriptorsClosesTheKeptOnes) {
    TempTree tree;
    for (int i = 0; i < 6; ++i) tree.folder("f" + std::to_string(i));
    KeptFolders kept;
    const FolderRoot root{tree.root(), std::nullopt};
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(kept.folder(root, "f" + std::to_string(i)));
    // The root takes a place beside the five folders.
    ASSERT_EQ(kept.keptCount(), 6u);
    DescriptorBudget budget(8);
    budget.exhaust();
    auto last = kept.folder(root, "f5");
    ASSERT_TRUE(last) << std::strerror(errno);
    EXPECT_EQ(identityOf(last->get()), identityOf(tree / "f5"));
    // Once the six are closed, the root and f5 are the two that this call needs.
    EXPECT_LE(kept.keptCount(), 2u);
}

}  // namespace
}  // namespace quorin::fs
