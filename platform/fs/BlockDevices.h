#pragma once
// The block devices of the machine as sysfs shows them, and the physical disks below a mounted one.
//
// Guarantees: a device is traced down through device-mapper (LVM, dm-crypt), md RAID
// (<sys>/class/block/*/slaves) and loop devices (through the mount holding the backing file) to the
// whole disks that store its data; a partition stands for its whole disk. Cycles and chains deeper
// than 16 devices end the trace instead of looping. Facts of a disk come from sysfs (rotational,
// removable, the attachment path) and the udev database (serial, bus, model) when it exists.
// Does not: ask the drive itself (no SMART, no ioctls), or follow network block devices further than
// the device itself.

#include <compare>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/MountTable.h"
#include "platform/fs/SystemRoots.h"

namespace quorin::fs {

struct BlockDeviceNumber {
    unsigned major = 0;
    unsigned minor = 0;
    friend auto operator<=>(const BlockDeviceNumber&, const BlockDeviceNumber&) = default;
    std::string text() const { return std::to_string(major) + ":" + std::to_string(minor); }
};

struct PhysicalDisk {
    std::string name;              // kernel name: "sda", "nvme0n1", "vda"
    BlockDeviceNumber number;
    bool rotational = false;       // queue/rotational
    bool removable = false;        // the disk's own removable flag (card readers, some USB sticks)
    bool hotPluggable = false;     // attached below a port the firmware marks removable (Thunderbolt, USB)
    std::string bus;               // "usb", "ata", "nvme", "thunderbolt", ...; empty when unknown
    std::string serial;            // empty when neither udev nor sysfs knows one
    std::string model;

    // The serial number, else "major:minor": the same for the same disk on every call.
    std::string stableId() const { return serial.empty() ? number.text() : serial; }
};

class BlockDevices {
public:
    // Indexes <sys>/class/block, the device-mapper names and <dev>/disk/by-uuid once.
    explicit BlockDevices(SystemRoots roots);

    const SystemRoots& roots() const { return roots_; }

    std::optional<std::string> nameOf(BlockDeviceNumber number) const;
    std::optional<BlockDeviceNumber> numberOf(const std::string& name) const;

    // The device a mount lies on: its device number when that is a block device (ext4, xfs...), else
    // its source when that names one ("/dev/sda2" of a btrfs subvolume, "/dev/mapper/vg-home").
    std::optional<std::string> deviceOfMount(const MountEntry& mount) const;

    // The whole disks storing the data of device `name`, each once, ordered by name. Loop devices are
    // followed through `mounts` when it is given.
    std::vector<PhysicalDisk> physicalDisksBelow(const std::string& name, const MountTable* mounts) const;

    // The UUID of the filesystem on device `name` (<dev>/disk/by-uuid, else udev), empty when unknown.
    std::string filesystemUuid(const std::string& name) const;

    PhysicalDisk diskFacts(const std::string& wholeDiskName) const;

private:
    std::filesystem::path deviceFolder(const std::string& name) const;
    std::optional<std::string> nameOfMountSource(std::string_view source) const;
    std::string wholeDiskOf(const std::string& name) const;
    void collectWholeDisks(const std::string& name, const MountTable* mounts, int depth,
                           std::vector<std::string>& out) const;

    SystemRoots roots_;
    std::map<std::string, BlockDeviceNumber> numberByName_;
    std::map<BlockDeviceNumber, std::string> nameByNumber_;
    std::map<std::string, std::string> nameByMapperName_;
    std::map<std::string, std::string> uuidByName_;
};

}  // namespace quorin::fs
