/*
 * Sorts a volume into one storage class from its filesystem type and the whole disks below it.
 * classifyVolume asks about the type first and turns to the disks only if that gives no answer, so
 * a network mount needs no disk list. The functions are lookups over their arguments and constant
 * tables and keep no state.
 */
#include "platform/fs/DiskClassifier.h"

#include <algorithm>
#include <array>

namespace quorin::fs {

std::string_view diskClassName(DiskClass diskClass) {
    switch (diskClass) {
        case DiskClass::network: return "network";
        case DiskClass::external: return "external";
        case DiskClass::solidState: return "solid state";
        case DiskClass::rotating: return "rotating";
        case DiskClass::other: return "other";
    }
    return "other";
}

bool isNetworkFilesystem(std::string_view fsType) {
    static constexpr std::array<std::string_view, 16> kNetworkTypes = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "afs", "ceph", "glusterfs",
        "lustre", "davfs", "coda", "ocfs2", "gfs2", "virtiofs"};
    // The dot counts: "fuse.sshfs" matches, "fuseblk" and plain "fuse" do not. On a shorter type
    // substr gives the whole string, so nothing is read past its end.
    if (fsType.substr(0, 5) == "fuse.") return true;
    return std::find(kNetworkTypes.begin(), kNetworkTypes.end(), fsType) != kNetworkTypes.end();
}

bool isKernelPseudoFilesystem(std::string_view fsType) {
    static constexpr std::array<std::string_view, 20> kPseudoTypes = {
        "proc", "sysfs", "cgroup", "cgroup2", "devpts", "mqueue", "debugfs", "tracefs", "securityfs",
        "pstore", "bpf", "configfs", "fusectl", "hugetlbfs", "autofs", "binfmt_misc", "efivarfs", "nsfs",
        "rpc_pipefs", "selinuxfs"};
    return std::find(kPseudoTypes.begin(), kPseudoTypes.end(), fsType) != kPseudoTypes.end();
}

bool isExternal(const PhysicalDisk& disk) {
    return disk.bus == "usb" || disk.bus == "thunderbolt" || disk.hotPluggable || disk.removable;
}

DiskClass classifyVolume(std::string_view fsType, const std::vector<PhysicalDisk>& disks) {
    if (isNetworkFilesystem(fsType)) return DiskClass::network;
    // This has to come before the tests below: any_of over no disks is false, which would make a
    // volume without disks solid state.
    if (disks.empty()) return DiskClass::other;
    if (std::any_of(disks.begin(), disks.end(), isExternal)) return DiskClass::external;
    // The slowest disk sets the pace of a volume spread over several.
    const bool anyRotational = std::any_of(disks.begin(), disks.end(), [](const PhysicalDisk& d) { return d.rotational; });
    return anyRotational ? DiskClass::rotating : DiskClass::solidState;
}

}  // namespace quorin::fs
