#include "platform/fs/BlockDevices.h"

#include <gtest/gtest.h>

#include "platform/fs/tests/FakeWorkstation.h"

using namespace quorin::fs;

namespace {

class BlockDevicesTests : public ::testing::Test {
protected:
    void SetUp() override { fixtures::buildWorkstation(tree_); }

    std::vector<std::string> diskNamesBelow(const std::string& device) const {
        const BlockDevices devices(tree_.roots());
        auto mounts = MountTable::read(tree_.roots());
        EXPECT_TRUE(mounts.ok());
        std::vector<std::string> names;
        for (const auto& disk : devices.physicalDisksBelow(device, &mounts.value())) names.push_back(disk.name);
        return names;
    }

    fixtures::FakeSystemTree tree_;
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(BlockDevicesTests, TracesStackedDevicesDownToWholeDisks) {
    const struct {
        const char* device;
        Names disks;
    } cases[] = {
        {"sda", {"sda"}},
        {"sda1", {"sda"}},                 // a partition stands for its disk
        {"dm-0", {"sda"}},                 // LVM on a partition
        {"md0", {"sdb", "sdc"}},           // RAID over partitions of two disks
        {"dm-1", {"sdb", "sdc"}},          // dm-crypt on the RAID
        {"nvme0n1p1", {"nvme0n1"}},
        {"loop0", {"nvme0n1"}},            // the image file lies on /home, a btrfs subvolume on NVMe
        {"nonexistent", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(diskNamesBelow(c.device), c.disks) << c.device;
}

TEST_F(BlockDevicesTests, LoopDevicesAreNotFollowedWithoutAMountTable) {
    const BlockDevices devices(tree_.roots());
    EXPECT_TRUE(devices.physicalDisksBelow("loop0", nullptr).empty());
}

TEST_F(BlockDevicesTests, ACycleOfStackedDevicesEndsTheTrace) {
    tree_.addStacked("dm-8", 253, 8, {"dm-9"});
    tree_.addStacked("dm-9", 253, 9, {"dm-8"});
    EXPECT_TRUE(diskNamesBelow("dm-8").empty());
}

TEST_F(BlockDevicesTests, DiskFactsComeFromSysfsAndTheUdevDatabase) {
    const BlockDevices devices(tree_.roots());
    const auto sda = devices.diskFacts("sda");
    EXPECT_EQ(sda.serial, "S3Z9NB0K123456");  // the short serial is what the drive itself reports
    EXPECT_EQ(sda.bus, "ata");
    EXPECT_EQ(sda.model, "Samsung_SSD");
    EXPECT_FALSE(sda.rotational);
    EXPECT_FALSE(sda.hotPluggable);

    const auto nvme = devices.diskFacts("nvme0n1");
    EXPECT_EQ(nvme.serial, "NVME-SERIAL-42");  // no udev record: sysfs, trimmed
    EXPECT_EQ(nvme.stableId(), "NVME-SERIAL-42");

    const auto sdc = devices.diskFacts("sdc");
    EXPECT_TRUE(sdc.rotational);
    EXPECT_EQ(sdc.serial, "");
    EXPECT_EQ(sdc.stableId(), "8:32");  // no serial anywhere: the device number, never a random id

    const auto usb = devices.diskFacts("sdd");
    EXPECT_EQ(usb.bus, "usb");  // from the attachment path when udev does not say
    const auto thunderbolt = devices.diskFacts("sde");
    EXPECT_TRUE(thunderbolt.hotPluggable);  // below a PCI port the firmware marks removable
}

TEST_F(BlockDevicesTests, FindsTheDeviceOfAMount) {
    const BlockDevices devices(tree_.roots());
    const auto mount = [](unsigned major, unsigned minor, std::string source) {
        MountEntry entry;
        entry.major = major;
        entry.minor = minor;
        entry.source = std::move(source);
        return entry;
    };
    EXPECT_EQ(devices.deviceOfMount(mount(8, 1, "/dev/sda1")), "sda1");
    EXPECT_EQ(devices.deviceOfMount(mount(0, 40, "/dev/nvme0n1p1")), "nvme0n1p1");  // btrfs subvolume
    EXPECT_EQ(devices.deviceOfMount(mount(0, 99, "/dev/mapper/luks-data")), "dm-1");
    EXPECT_EQ(devices.deviceOfMount(mount(0, 50, "server:/export")), std::nullopt);
    EXPECT_EQ(devices.deviceOfMount(mount(0, 30, "tmpfs")), std::nullopt);
    EXPECT_EQ(devices.deviceOfMount(mount(0, 31, "/dev/../etc/passwd")), std::nullopt);
}

TEST_F(BlockDevicesTests, FilesystemUuidFromByUuidLinksThenUdev) {
    const BlockDevices devices(tree_.roots());
    EXPECT_EQ(devices.filesystemUuid("dm-0"), "1111-root");
    EXPECT_EQ(devices.filesystemUuid("nvme0n1p1"), "5555-btrfs");
    EXPECT_EQ(devices.filesystemUuid("sdd1"), "ABCD-1234");
    EXPECT_EQ(devices.filesystemUuid("sde"), "");
}
