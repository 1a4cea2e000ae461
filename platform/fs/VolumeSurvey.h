#pragma once
// One pass over the machine: every mounted volume with the physical disks below it and their class.
//
// Guarantees: every mount of the table appears once, in table order, except the kernel's own views
// (proc, sysfs, cgroup...). Identifiers are stable: the same volume gets the same `stableId` on every
// survey. Nothing here fails except reading the mount table itself; a device that cannot be traced is
// a volume with no disks (class "other" unless its filesystem is a network one).

#include <string>
#include <vector>

#include "platform/error/Result.h"
#include "platform/fs/BlockDevices.h"
#include "platform/fs/DiskClassifier.h"
#include "platform/fs/MountTable.h"
#include "platform/fs/SystemRoots.h"

namespace quorin::fs {

struct VolumeFacts {
    MountEntry mount;
    std::string device;               // kernel name of the device it is mounted from; empty when none
    std::vector<PhysicalDisk> disks;  // physical disks below it, ordered by name
    DiskClass diskClass = DiskClass::other;
    std::string uuid;                 // filesystem UUID; empty when unknown (network shares, tmpfs)

    // The filesystem UUID, else the mount source and mount point: "tmpfs /run/user/1000".
    std::string stableId() const;
};

struct VolumeSurvey {
    MountTable mounts;
    std::vector<VolumeFacts> volumes;
};

VolumeSurvey surveyVolumes(MountTable mounts, const BlockDevices& devices);
Result<VolumeSurvey> surveyVolumes(const SystemRoots& roots);

}  // namespace quorin::fs
