// Folders reached beneath a root: by their path's components only, never through a link below the
// root, and made one at a time in the folder above.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/fs/FileOps.h"
#include "platform/fs/tests/FileOpsTestSupport.h"
#include "platform/fs/tests/WalkTestSupport.h"

namespace quorin::fs {
namespace {

using testing::snapshot;
using testing::TempTree;

// The answer comes from the path text alone, so none of these folders need exist. "/data/./a/../b"
// reduces to "/data/b" and gives "b", while "/database/a" shares only letters with "/data", not a
// component. A relative root is refused even when the path starts with it.
TEST(FolderBeneathTest, APathLiesBelowARootByItsComponents) {
    struct Case {
        const char* root;
        const char* path;
        // An empty string means the path is the root itself, nullopt that it does not lie below
        // the root; the two must not be merged.
        std::optional<std::string> relative;
    };
    const Case cases[] = {
        {"/data", "/data/a/b", "a/b"},
        {"/data/", "/data/a/b/", "a/b"},
        {"/data", "/data", ""},
        {"/data", "/data/./a/../b", "b"},
        {"/data", "/database/a", std::nullopt},
        {"/data", "/data/../etc", std::nullopt},
        {"/data", "/", std::nullopt},
        {"data", "data/a", std::nullopt},
        {"/", "/etc/x", "etc/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " " + c.path);
        EXPECT_EQ(relativePathBelow(c.root, c.path), c.relative);
    }
}

class FolderBeneathOpsTest : public ::testing::Test {
protected:
    // "root/inside/deeper" is real; "root/out" is a link to a folder outside the root.
    void SetUp() override {
        tree.folder("root/inside/deeper");
        tree.folder("outside/deeper");
        // The link leads to a real folder with a "deeper" in it, so following it would succeed. A
        // refusal therefore comes from the link, not from a missing folder.
        std::filesystem::create_symlink(tree / "outside", tree / "root/out");
        std::filesystem::create_symlink(tree / "root", tree / "linkedRoot");
    }
    // Accepts several errno values, since a link can be refused in more than one way: as a link
    // (ELOOP), as something that is not a folder (ENOTDIR) or as a step out of the root (EXDEV).
    static bool failedWith(const Error& error, std::initializer_list<int> errnoValues) {
        if (error.domain() != "NSPOSIXErrorDomain") return false;
        for (const int value : errnoValues) {
            if (error.code() == value) return true;
        }
        return false;
    }
    static std::uint64_t inodeOf(const std::filesystem::path& path) {
        struct stat facts {};
        EXPECT_EQ(::stat(path.c_str(), &facts), 0) << path;
        return facts.st_ino;
    }

    TempTree tree;
    FileOps ops;
};

TEST_F(FolderBeneathOpsTest, AFolderOpensOnlyWithoutALinkBelowTheRoot) {
    auto inside = ops.openFolderBeneath(tree / "root", tree / "root/inside/deeper");
    ASSERT_TRUE(inside.ok()) << describe(inside.error());
    auto facts = ops.statOpen(inside->get());
    ASSERT_TRUE(facts.ok());
    // Comparing inodes proves that the descriptor is the wanted folder and not merely some folder
    // that opened.
    EXPECT_EQ(facts->identity.inode, inodeOf(tree / "root/inside/deeper"));

    // The root itself may be a link: the walk resolved it the same way.
    auto throughRoot = ops.openFolderBeneath(tree / "linkedRoot", tree / "linkedRoot/inside");
    ASSERT_TRUE(throughRoot.ok()) << describe(throughRoot.error());

    // Here the link is in the middle of the path, below it is the last component. Both are tried
    // because refusing to follow only the last one would let this path through.
    auto viaLink = ops.openFolderBeneath(tree / "root", tree / "root/out/deeper");
    ASSERT_FALSE(viaLink.ok());
    EXPECT_TRUE(failedWith(viaLink.error(), {ELOOP, ENOTDIR, EXDEV})) << describe(viaLink.error());
    auto lastIsLink = ops.openFolderBeneath(tree / "root", tree / "root/out");
    ASSERT_FALSE(lastIsLink.ok());
    auto outOfRoot = ops.openFolderBeneath(tree / "root", tree / "outside/deeper");
    ASSERT_FALSE(outOfRoot.ok());
    EXPECT_TRUE(failedWith(outOfRoot.error(), {EXDEV}));
}

TEST_F(FolderBeneathOpsTest, MissingFoldersAreMadeOneByOneAndNeverThroughALink) {
    auto made = ops.createFoldersBeneath(tree / "root", tree / "root/inside/new/newer", 0700);
    ASSERT_TRUE(made.ok()) << describe(made.error());
    // "inside" was there already, so only "new" and "newer" are listed, the outer one first.
    ASSERT_EQ(made->made.size(), 2u) << "only the folders that were missing";
    EXPECT_EQ(made->made[0].inode, inodeOf(tree / "root/inside/new"));
    EXPECT_EQ(made->made[1].inode, inodeOf(tree / "root/inside/new/newer"));
    auto opened = ops.statOpen(made->folder.get());
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened->identity.inode, inodeOf(tree / "root/inside/new/newer"));
    // No rights for group or others. The umask can only take bits away from 0700, so this holds
    // under any umask.
    EXPECT_EQ(opened->mode & 0077, 0u);

    auto again = ops.createFoldersBeneath(tree / "root", tree / "root/inside/new/newer", 0700);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->made.empty());

    const auto outsideBefore = snapshot(tree / "outside");
    // "deeper" exists behind the link, so "made" would be the one folder to create if the link
    // were followed, and it would appear outside the root.
    auto viaLink = ops.createFoldersBeneath(tree / "root", tree / "root/out/deeper/made", 0700);
    ASSERT_FALSE(viaLink.ok());
    EXPECT_TRUE(failedWith(viaLink.error(), {ELOOP, ENOTDIR})) << describe(viaLink.error());
    EXPECT_EQ(snapshot(tree / "outside"), outsideBefore);
    auto outOfRoot = ops.createFoldersBeneath(tree / "root", tree / "outside/made", 0700);
    ASSERT_FALSE(outOfRoot.ok());
    EXPECT_FALSE(std::filesystem::exists(tree / "outside/made"));
}

}  // namespace
}  // namespace quorin::fs
