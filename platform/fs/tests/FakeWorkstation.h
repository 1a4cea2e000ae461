/*
 * Fills a fake tree with one sample machine: the block devices first, then a mount table that
 * refers to them. The two halves are tied together by device numbers and names, so changing a
 * number in one place means changing the matching mount line. Each device also differs in where
 * its identity or attachment can be read, which makes readers use several sources.
 */
#pragma once
// A workstation with most of what a Linux desktop mounts: LVM on an SSD partition, dm-crypt on md
// RAID over two rotating disks, btrfs subvolumes on NVMe, a USB stick, a Thunderbolt disk, a loop
// image, NFS, sshfs, tmpfs and /proc.

#include "platform/fs/tests/FakeSystemTree.h"

namespace quorin::fs::fixtures {

inline void buildWorkstation(FakeSystemTree& tree) {
    tree.addDisk({.name = "sda", .major = 8, .minor = 0});
    tree.addPartition("sda", "sda1", 8, 1);
    tree.addPartition("sda", "sda2", 8, 2);
    tree.addUdev(8, 0, "S:disk/by-id/ata-Samsung\nE:ID_BUS=ata\nE:ID_MODEL=Samsung_SSD\nE:ID_SERIAL=Samsung_SSD_S3Z9\nE:ID_SERIAL_SHORT=S3Z9NB0K123456\n");
    tree.addStacked("dm-0", 253, 0, {"sda2"}, "vg-root");
    tree.addUuid("1111-root", "dm-0");

    tree.addDisk({.name = "sdb", .major = 8, .minor = 16, .rotational = true});
    tree.addPartition("sdb", "sdb1", 8, 17);
    tree.addUdev(8, 16, "E:ID_BUS=ata\nE:ID_SERIAL_SHORT=WD-1\n");
    tree.addDisk({.name = "sdc", .major = 8, .minor = 32, .rotational = true});
    tree.addPartition("sdc", "sdc1", 8, 33);
    tree.addStacked("md0", 9, 0, {"sdb1", "sdc1"});
    // Two levels deep: /srv at 253:1 leads from dm-1 to md0, then to sdb1 and sdc1, and so to two
    // rotating disks.
    tree.addStacked("dm-1", 253, 1, {"md0"}, "luks-data");

    const std::string nvmeAttachment = "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0";
    tree.addDisk({.name = "nvme0n1", .major = 259, .minor = 0, .attachment = nvmeAttachment});
    // This disk gets no udev record, so the serial can be read only here, and the padding has to
    // be trimmed.
    tree.write("sys/devices/" + nvmeAttachment + "/block/nvme0n1/device/serial", "  NVME-SERIAL-42  \n");
    tree.addPartition("nvme0n1", "nvme0n1p1", 259, 1);
    tree.addUuid("5555-btrfs", "nvme0n1p1");

    tree.addDisk({.name = "sdd", .major = 8, .minor = 48,
                  .attachment = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0"});
    tree.addPartition("sdd", "sdd1", 8, 49);
    // The record sits on the partition and names no bus; that sdd hangs on USB shows only in the
    // usb2 part of its attachment path.
    tree.addUdev(8, 49, "E:ID_FS_UUID=ABCD-1234\n");

    tree.addDisk({.name = "sde", .major = 8, .minor = 64,
                  .attachment = "pci0000:00/0000:00:1c.4/0000:05:00.0/0000:06:01.0/0000:08:00.0/host7/target7:0:0/7:0:0:0"});
    // The mark is on a PCI device above the disk, while sde's own removable file says 0.
    tree.write("sys/devices/pci0000:00/0000:00:1c.4/0000:05:00.0/removable", "removable\n");

    tree.addLoop("loop0", 0, "/home/user/disk image.img");

    // The btrfs mounts carry 0:40 and 0:41, which match no block device above, so their disk must
    // be found through the source /dev/nvme0n1p1. The \\040 puts the mount table's octal escape
    // for a space into the text.
    tree.setMountInfo(
        "21 1 253:0 / / rw,relatime shared:1 - ext4 /dev/mapper/vg-root rw\n"
        "22 21 0:20 / /proc rw,nosuid shared:5 - proc proc rw\n"
        "23 21 8:1 / /boot/efi rw,relatime shared:2 - vfat /dev/sda1 rw\n"
        "24 21 0:40 /@home /home rw,relatime shared:3 - btrfs /dev/nvme0n1p1 rw,subvol=/@home\n"
        "25 21 0:41 /@data /data rw,relatime shared:4 - btrfs /dev/nvme0n1p1 rw\n"
        "26 21 253:1 / /srv rw - xfs /dev/mapper/luks-data rw\n"
        "27 21 8:49 / /media/user/MY\\040STICK rw - exfat /dev/sdd1 rw\n"
        "28 21 8:64 / /mnt/tb rw - ext4 /dev/sde rw\n"
        "29 21 7:0 / /mnt/image rw - ext4 /dev/loop0 rw\n"
        "30 21 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
        "31 21 0:51 / /mnt/ssh rw - fuse.sshfs user@host: rw\n"
        "32 21 0:30 / /tmp rw - tmpfs tmpfs rw\n");
}

}  // namespace quorin::fs::fixtures
