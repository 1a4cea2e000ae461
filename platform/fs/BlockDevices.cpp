/*
 * Indexes the block devices once at construction and answers lookups from those maps, reading
 * sysfs and udev again for the facts of a disk. A mount is turned into a kernel name through its
 * device number or its source; from that name the trace goes down through slaves and loop backing
 * files, which lead back to a mount, until it reaches whole disks. A name counts as a device only
 * if the constructor found a usable number for it, so devices that appear later need a new
 * BlockDevices.
 */
#include "platform/fs/BlockDevices.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/fs/SmallFiles.h"
#include "platform/fs/UdevDatabase.h"

namespace quorin::fs {
namespace {

constexpr int kMaxTraceDepth = 16;

// Both halves must be digits to their very end: "8:1" gives 8 and 1, while "8:", "8:1x" or a
// trailing newline gives nullopt.
std::optional<BlockDeviceNumber> parseDeviceNumber(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    BlockDeviceNumber number;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    auto major = std::from_chars(begin, begin + colon, number.major);
    auto minor = std::from_chars(begin + colon + 1, end, number.minor);
    if (major.ec != std::errc() || major.ptr != begin + colon || minor.ec != std::errc() || minor.ptr != end) {
        return std::nullopt;
    }
    return number;
}

// An unreadable or absent folder gives an empty list, so a device without a slaves folder is
// traced as one without slaves. Sorting makes results independent of directory order.
std::vector<std::string> entryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string firstNonEmpty(std::initializer_list<std::optional<std::string>> candidates) {
    for (const auto& candidate : candidates) {
        if (candidate && !candidate->empty()) return *candidate;
    }
    return {};
}

std::optional<std::string> property(const UdevProperties& properties, const char* key) {
    const auto found = properties.find(key);
    if (found == properties.end()) return std::nullopt;
    return found->second;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

BlockDevices::BlockDevices(SystemRoots roots) : roots_(std::move(roots)) {
    for (const auto& name : entryNames(roots_.sys / "class" / "block")) {
        const auto dev = readAttribute(deviceFolder(name) / "dev");
        const auto number = dev ? parseDeviceNumber(*dev) : std::nullopt;
        // Without a number the name stays out of numberByName_, which later serves as the test of
        // whether a name is a known device.
        if (!number) continue;
        numberByName_[name] = *number;
        nameByNumber_[*number] = name;
        if (const auto mapperName = readAttribute(deviceFolder(name) / "dm" / "name"); mapperName && !mapperName->empty()) {
            nameByMapperName_[*mapperName] = name;
        }
    }
    const auto byUuid = roots_.dev / "disk" / "by-uuid";
    for (const auto& uuid : entryNames(byUuid)) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(byUuid / uuid, ec);
        // A link to ../../sda1 is indexed under sda1, its last component. If two links name one
        // device, the UUID sorted last stays.
        if (!ec) uuidByName_[target.filename().string()] = uuid;
    }
}

std::filesystem::path BlockDevices::deviceFolder(const std::string& name) const {
    return roots_.sys / "class" / "block" / name;
}

std::optional<std::string> BlockDevices::nameOf(BlockDeviceNumber number) const {
    const auto found = nameByNumber_.find(number);
    if (found == nameByNumber_.end()) return std::nullopt;
    return found->second;
}

std::optional<BlockDeviceNumber> BlockDevices::numberOf(const std::string& name) const {
    const auto found = numberByName_.find(name);
    if (found == numberByName_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> BlockDevices::deviceOfMount(const MountEntry& mount) const {
    // Filesystems without a block device number of their own, btrfs among them, report major 0, so
    // their source has to name the device. A non-zero number missing from the index falls through
    // to the source as well.
    if (mount.major != 0) {
        if (auto name = nameOf({mount.major, mount.minor})) return name;
    }
    return nameOfMountSource(mount.source);
}

std::optional<std::string> BlockDevices::nameOfMountSource(std::string_view source) const {
    if (!startsWith(source, "/dev/")) return std::nullopt;
    // The leading /dev/ is cut off because appending an absolute path would replace roots_.dev
    // instead of extending it.
    const std::filesystem::path inDev = roots_.dev / std::filesystem::path(source.substr(5));
    // /dev/vg/lv and /dev/disk/by-*/... are links to the kernel name; /dev/mapper/<name> may be a node.
    std::error_code ec;
    const auto resolved = std::filesystem::weakly_canonical(inDev, ec);
    if (!ec) {
        if (auto name = resolved.filename().string(); numberByName_.count(name)) return name;
    }
    const auto base = std::filesystem::path(source).filename().string();
    if (numberByName_.count(base)) return base;
    // A mapper node that is not a link resolves to its own name, which is no kernel name; for
    // /dev/mapper/vg-home the index of mapper names turns vg-home into, say, dm-0.
    if (startsWith(source, "/dev/mapper/")) {
        const auto found = nameByMapperName_.find(base);
        if (found != nameByMapperName_.end()) return found->second;
    }
    return std::nullopt;
}

std::string BlockDevices::wholeDiskOf(const std::string& name) const {
    std::error_code ec;
    if (!std::filesystem::exists(deviceFolder(name) / "partition", ec)) return name;
    // A partition's sysfs folder lies inside its disk's folder.
    const auto real = std::filesystem::canonical(deviceFolder(name), ec);
    if (ec) return name;
    // The resolved folder of sda1 ends in sda/sda1, so the parent's name is sda; an unindexed
    // parent leaves the partition to stand for itself.
    const auto parent = real.parent_path().filename().string();
    return numberByName_.count(parent) ? parent : name;
}

// Walks depth first and adds whole disks to out. Depths 0 to 16 are visited, so a cycle stops at
// 17; an unknown name adds nothing. Slaves are tested first, as a device built on others stores
// its data in them: dm-0 over sda2 and sdb1 adds sda and sdb.
void BlockDevices::collectWholeDisks(const std::string& name, const MountTable* mounts, int depth,
                                     std::vector<std::string>& out) const {
    if (depth > kMaxTraceDepth || !numberByName_.count(name)) return;
    const auto slaves = entryNames(deviceFolder(name) / "slaves");
    if (!slaves.empty()) {
        for (const auto& slave : slaves) collectWholeDisks(slave, mounts, depth + 1, out);
        return;
    }
    if (const auto backing = readAttribute(deviceFolder(name) / "loop" / "backing_file")) {
        // A loop device is not a disk, so without a mount table it adds nothing rather than
        // itself.
        if (!mounts) return;
        std::string file = *backing;
        constexpr std::string_view kDeleted = " (deleted)";
        // The kernel appends this suffix once the backing file is unlinked; cutting it turns
        // "/home/a.img (deleted)" into a path whose mount can still be found.
        if (file.size() > kDeleted.size() && file.compare(file.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
            file.resize(file.size() - kDeleted.size());
        }
        const MountEntry* mount = mounts->mountContaining(file);
        const auto device = mount ? deviceOfMount(*mount) : std::nullopt;
        if (device) collectWholeDisks(*device, mounts, depth + 1, out);
        return;
    }
    const auto disk = wholeDiskOf(name);
    // Two partitions of one disk, such as sda1 and sda2 in one array, both lead to sda, which must
    // be listed once.
    if (std::find(out.begin(), out.end(), disk) == out.end()) out.push_back(disk);
}

std::vector<PhysicalDisk> BlockDevices::physicalDisksBelow(const std::string& name, const MountTable* mounts) const {
    std::vector<std::string> names;
    collectWholeDisks(name, mounts, 0, names);
    std::sort(names.begin(), names.end());
    std::vector<PhysicalDisk> disks;
    for (const auto& disk : names) disks.push_back(diskFacts(disk));
    return disks;
}

std::string BlockDevices::filesystemUuid(const std::string& name) const {
    if (const auto found = uuidByName_.find(name); found != uuidByName_.end()) return found->second;
    const auto number = numberOf(name);
    if (!number) return {};
    return property(readUdevProperties(roots_, number->major, number->minor), "ID_FS_UUID").value_or("");
}

PhysicalDisk BlockDevices::diskFacts(const std::string& wholeDiskName) const {
    PhysicalDisk disk;
    disk.name = wholeDiskName;
    disk.number = numberOf(wholeDiskName).value_or(BlockDeviceNumber{});
    const auto folder = deviceFolder(wholeDiskName);
    disk.rotational = readAttribute(folder / "queue" / "rotational") == std::optional<std::string>("1");
    disk.removable = readAttribute(folder / "removable") == std::optional<std::string>("1");

    const auto udev = readUdevProperties(roots_, disk.number.major, disk.number.minor);
    disk.serial = firstNonEmpty({property(udev, "ID_SERIAL_SHORT"), property(udev, "ID_SERIAL"),
                                 readAttribute(folder / "serial"), readAttribute(folder / "device" / "serial"),
                                 readAttribute(folder / "device" / "wwid")});
    disk.bus = firstNonEmpty({property(udev, "ID_BUS")});
    disk.model = firstNonEmpty({property(udev, "ID_MODEL"), readAttribute(folder / "device" / "model")});

    // The attachment path: a USB or Thunderbolt hop, or a port marked removable, anywhere above the disk.
    std::error_code ec;
    // Both paths are resolved because the class entry is a link and the sysfs root may be one too;
    // otherwise the prefix test below would compare different spellings.
    const auto sys = std::filesystem::weakly_canonical(roots_.sys, ec).string();
    auto ancestor = std::filesystem::canonical(folder, ec);
    if (ec) return disk;
    // Walk up to, not including, <sys>/devices (or <sys> when the device is not below it).
    for (int steps = 0; steps < 64; ++steps) {
        const auto text = ancestor.string();
        if (text.size() <= sys.size() + 1 || text.compare(0, sys.size() + 1, sys + "/") != 0) break;
        if (ancestor.parent_path().string() == sys) break;
        const auto component = ancestor.filename().string();
        if (disk.bus.empty() && startsWith(component, "usb")) disk.bus = "usb";
        if (component.find("thunderbolt") != std::string::npos) disk.hotPluggable = true;
        // Ports carry a word here, while the disk's own attribute, read above, is 1 or 0 and so
        // cannot match in the first step.
        if (readAttribute(ancestor / "removable") == std::optional<std::string>("removable")) disk.hotPluggable = true;
        ancestor = ancestor.parent_path();
    }
    return disk;
}

}  // namespace quorin::fs
