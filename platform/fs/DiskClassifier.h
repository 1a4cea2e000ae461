#pragma once
// What kind of storage a mounted volume lies on, which decides how many threads may read it at once.
// The rules are applied in this order:
//   1. a network filesystem type (nfs, cifs, smb3, fuse.*, 9p, ...)   → network
//   2. any disk below it on a USB or Thunderbolt bus, hot-pluggable or removable → external
//   3. any disk below it rotational → rotating, else → solid state
//   4. no block device below it (tmpfs, overlay, proc...)             → other

#include <string_view>
#include <vector>

#include "platform/fs/BlockDevices.h"

namespace quorin::fs {

enum class DiskClass { network, external, solidState, rotating, other };

std::string_view diskClassName(DiskClass diskClass);

bool isNetworkFilesystem(std::string_view fsType);

// Filesystems of the kernel's own views (proc, sysfs, cgroup...), which hold no user files.
bool isKernelPseudoFilesystem(std::string_view fsType);

bool isExternal(const PhysicalDisk& disk);

DiskClass classifyVolume(std::string_view fsType, const std::vector<PhysicalDisk>& disks);

}  // namespace quorin::fs
