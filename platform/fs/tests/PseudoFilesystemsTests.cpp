/*
 * Checks the ways to tell whether a folder lies on a pseudo filesystem: by type name, by magic
 * number, and by the type of the mount with the folder's mount id. Each check of a folder takes
 * its stat from DirectoryLister and a separate O_PATH descriptor, and passes both to isPseudo.
 * Tests that need a mount id skip where the stat has none.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/fs/Descriptor.h"
#include "platform/fs/DirectoryLister.h"
#include "platform/fs/MountTypes.h"
#include "platform/fs/PseudoFilesystems.h"
#include "platform/fs/tests/WalkTestSupport.h"

namespace quorin::fs {
namespace {

// A folder's O_PATH descriptor, as the lister asks about the folders it opens.
Descriptor folderDescriptor(const std::filesystem::path& path) {
    return Descriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), liveSystemCalls());
}

TEST(PseudoFilesystemsTest, TypesWithoutUserFiles) {
    for (const auto* type : {"proc", "sysfs", "devtmpfs", "cgroup", "cgroup2", "devpts", "debugfs"}) {
        EXPECT_TRUE(isPseudoFilesystemType(type)) << type;
    }
    // tmpfs is not in the pseudo group because it can hold users' files. The match is exact, so
    // "Proc" with a capital is not "proc".
    for (const auto* type : {"ext4", "btrfs", "tmpfs", "nfs4", "fuse.sshfs", "overlay", "vfat", "", "Proc"}) {
        EXPECT_FALSE(isPseudoFilesystemType(type)) << type;
    }
}

TEST(PseudoFilesystemsTest, ByMagicNumber) {
    testing::TempTree tree;
    const auto live = liveSystemCalls();
    DirectoryLister lister;
    auto ordinary = lister.openRoot(tree.root());
    ASSERT_TRUE(ordinary.ok());
    // The temporary Descriptor lives until the end of the full expression, so the number from
    // get() stays open throughout the call.
    EXPECT_FALSE(pseudoFilesystemsByMagic()->isPseudo(*live, folderDescriptor(tree.root()).get(), (*ordinary)->stat()));
    EXPECT_FALSE((*ordinary)->onPseudoFilesystem());
    // /proc/self is a symbolic link, and folderDescriptor follows it because it does not pass
    // O_NOFOLLOW.
    auto proc = lister.openRoot("/proc/self");
    if (!proc.ok()) GTEST_SKIP() << "no /proc here";
    EXPECT_TRUE(pseudoFilesystemsByMagic()->isPseudo(*live, folderDescriptor("/proc/self").get(), (*proc)->stat()));
}

TEST(PseudoFilesystemsTest, ByMountTypeWithMagicNumberForUnknownMounts) {
    testing::TempTree tree;
    const auto live = liveSystemCalls();
    DirectoryLister lister;
    auto root = lister.openRoot(tree.root());
    ASSERT_TRUE(root.ok());
    const auto folder = folderDescriptor(tree.root());
    EntryStat stat = (*root)->stat();
    if (!stat.mountId) GTEST_SKIP() << "the kernel reports no mount ids";

    // Same magic number as tmpfs, told apart only by the mount's type.
    const std::uint64_t mountId = *stat.mountId;
    // The lookup claims that the test folder's own mount is devtmpfs and knows no other, so
    // nothing has to be mounted.
    const auto devtmpfs = pseudoFilesystemsByMountType([mountId](std::uint64_t id) -> std::optional<std::string> {
        if (id == mountId) return std::string("devtmpfs");
        return std::nullopt;
    });
    EXPECT_TRUE(devtmpfs->isPseudo(*live, folder.get(), stat));

    stat.mountId = mountId + 1;  // a mount the lookup does not know
    // With no type to go by, the answer falls back to the folder's magic number, which is that of
    // an ordinary filesystem.
    EXPECT_FALSE(devtmpfs->isPseudo(*live, folder.get(), stat));
}

TEST(PseudoFilesystemsTest, FromTheMountTableByMountId) {
    testing::TempTree tree;
    const auto live = liveSystemCalls();
    DirectoryLister lister;
    auto root = lister.openRoot(tree.root());
    ASSERT_TRUE(root.ok());
    const auto folder = folderDescriptor(tree.root());
    const EntryStat stat = (*root)->stat();
    if (!stat.mountId) GTEST_SKIP() << "the kernel reports no mount ids";

    MountEntry entry;
    entry.mountId = static_cast<int>(*stat.mountId);
    entry.mountPoint = "/";
    entry.fsType = "devtmpfs";
    // The only entry carries the folder's real mount id with a made-up type, so a positive answer
    // must come from matching that id.
    const auto pseudo = pseudoFilesystemsFromMountTable(MountTable({entry}));
    EXPECT_TRUE(pseudo->isPseudo(*live, folder.get(), stat));

    entry.fsType = "ext4";
    // The first table was built from a copy of the entry, so the new type needs a new table. Only
    // the type differs, and it alone turns the answer around.
    EXPECT_FALSE(pseudoFilesystemsFromMountTable(MountTable({entry}))->isPseudo(*live, folder.get(), stat));
}

}  // namespace
}  // namespace quorin::fs
