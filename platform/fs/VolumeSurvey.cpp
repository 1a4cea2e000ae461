/*
 * Joins the mount table with the block devices into one record per mount outside the kernel's
 * pseudo filesystems, then moves the table itself into the result.
 */
#include "platform/fs/VolumeSurvey.h"

namespace quorin::fs {

std::string VolumeFacts::stableId() const {
    return uuid.empty() ? mount.source + " " + mount.mountPoint.string() : uuid;
}

VolumeSurvey surveyVolumes(MountTable mounts, const BlockDevices& devices) {
    VolumeSurvey survey;
    for (const auto& mount : mounts.entries()) {
        if (isKernelPseudoFilesystem(mount.fsType)) continue;
        VolumeFacts volume;
        volume.mount = mount;
        // A network mount skips the device lookup, so its disks and UUID stay empty and stableId()
        // uses source and mount point.
        if (!isNetworkFilesystem(mount.fsType)) {
            if (auto device = devices.deviceOfMount(mount)) {
                volume.device = *device;
                volume.disks = devices.physicalDisksBelow(*device, &mounts);
                volume.uuid = devices.filesystemUuid(*device);
            }
        }
        volume.diskClass = classifyVolume(mount.fsType, volume.disks);
        survey.volumes.push_back(std::move(volume));
    }
    // Moved after the loop, which still reads the entries and passes the table's address to the
    // disk trace.
    survey.mounts = std::move(mounts);
    return survey;
}

Result<VolumeSurvey> surveyVolumes(const SystemRoots& roots) {
    auto mounts = MountTable::read(roots);
    if (!mounts.ok()) return mounts.error();
    return surveyVolumes(std::move(mounts.value()), BlockDevices(roots));
}

}  // namespace quorin::fs
