/*
 * Pins down how a volume's class follows from its filesystem type and the disks beneath it, using
 * hand-made disk records and no system tree. A table of cases goes through classifyVolume row by
 * row, and a second test asks the two filesystem-type predicates directly about names that lie
 * close to each other.
 */
#include "platform/fs/DiskClassifier.h"

#include <gtest/gtest.h>

using namespace quorin::fs;

namespace {

// The defaults describe a fixed, non-rotating ATA disk, so a case spells out just the property
// meant to decide its class.
PhysicalDisk disk(bool rotational, std::string bus = "ata", bool removable = false, bool hotPluggable = false) {
    PhysicalDisk d;
    d.name = "sdx";
    d.rotational = rotational;
    d.bus = std::move(bus);
    d.removable = removable;
    d.hotPluggable = hotPluggable;
    return d;
}

}  // namespace

TEST(DiskClassifierTests, AppliesTheRulesInOrder) {
    // An empty disk list is valid input: nfs4 still gives network by its type alone, while tmpfs
    // falls through to other.
    const struct {
        const char* fsType;
        std::vector<PhysicalDisk> disks;
        DiskClass expected;
    } cases[] = {
        {"nfs4", {}, DiskClass::network},
        {"cifs", {}, DiskClass::network},
        {"smb3", {}, DiskClass::network},
        {"9p", {}, DiskClass::network},
        {"fuse.sshfs", {}, DiskClass::network},
        {"fuse.sshfs", {disk(false)}, DiskClass::network},  // the filesystem type decides first
        {"ext4", {disk(false, "usb")}, DiskClass::external},
        {"ext4", {disk(true, "thunderbolt")}, DiskClass::external},
        {"ext4", {disk(false, "ata", true)}, DiskClass::external},
        {"ext4", {disk(false, "nvme", false, true)}, DiskClass::external},
        {"fuseblk", {disk(true, "usb")}, DiskClass::external},  // ntfs-3g on a USB disk is local
        {"ext4", {disk(false)}, DiskClass::solidState},
        {"ext4", {disk(true)}, DiskClass::rotating},
        {"xfs", {disk(false), disk(true)}, DiskClass::rotating},  // the slowest disk of an array sets the pace
        {"tmpfs", {}, DiskClass::other},
        {"overlay", {}, DiskClass::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classifyVolume(c.fsType, c.disks), c.expected)
            << c.fsType << " → " << diskClassName(classifyVolume(c.fsType, c.disks));
    }
}

TEST(DiskClassifierTests, KernelViewsAreNotNetworkOrUserVolumes) {
    EXPECT_TRUE(isKernelPseudoFilesystem("proc"));
    EXPECT_TRUE(isKernelPseudoFilesystem("cgroup2"));
    // tmpfs lives in memory but holds ordinary files, so unlike proc it must not count as a kernel
    // view.
    EXPECT_FALSE(isKernelPseudoFilesystem("tmpfs"));
    EXPECT_FALSE(isKernelPseudoFilesystem("ext4"));
    EXPECT_FALSE(isNetworkFilesystem("fuse"));  // "fuse." names a userspace filesystem; "fuse" alone is not one
    EXPECT_FALSE(isNetworkFilesystem("fuseblk"));
}
