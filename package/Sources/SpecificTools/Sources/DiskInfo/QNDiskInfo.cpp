/*
 * Turns a volume survey into disk infos. Each volume gets a group identifier, volumes with the
 * same identifier merge their mount points, and each group becomes one info whose kind sets the
 * thread limit.
 */
#include "SpecificTools/Sources/DiskInfo/QNDiskInfo.h"

#include <map>

namespace quorin {
namespace {

bool isGroupedByDisk(fs::DiskClass diskClass) {
    return diskClass == fs::DiskClass::solidState || diskClass == fs::DiskClass::rotating;
}

// A volume spread over several disks (RAID, LVM across disks) counts as one disk of its own.
std::string diskGroupId(const std::vector<fs::PhysicalDisk>& disks) {
    // The stable identifiers are joined in the order given: disks A and B give "A+B", which is a
    // different group from a volume on A alone.
    std::string id;
    for (const auto& disk : disks) {
        if (!id.empty()) id += "+";
        id += disk.stableId();
    }
    return id;
}

}  // namespace

QNDiskInfo::QNDiskInfo(std::string uniqueID, std::set<std::filesystem::path> volumeURLs, int kind)
    : uniqueID_(std::move(uniqueID)), volumeURLs_(std::move(volumeURLs)), kind_(kind) {}

int QNDiskInfo::maxTreads() const {
    // The kind is a plain int, so a number outside the enum also gets one thread.
    switch (kind_) {
        case QNDiskKindSolidState: return 4;
        case QNDiskKindRotational: return 2;
        default: return 1;
    }
}

int QNDiskInfo::kindOf(fs::DiskClass diskClass) {
    switch (diskClass) {
        case fs::DiskClass::solidState: return QNDiskKindSolidState;
        case fs::DiskClass::rotating: return QNDiskKindRotational;
        case fs::DiskClass::external: return QNDiskKindExternal;
        case fs::DiskClass::network: return QNDiskKindNetwork;
        case fs::DiskClass::other: return QNDiskKindUnknown;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new class is not handled.
    return QNDiskKindUnknown;
}

std::vector<QNDiskInfo> QNDiskInfo::allDiskInfos(const fs::VolumeSurvey& survey) {
    struct Group {
        std::set<std::filesystem::path> volumes;
        int kind;
    };
    // Disks first, then the other volumes, each in the order they first appear in the mount table.
    std::vector<std::string> diskOrder, volumeOrder;
    std::map<std::string, Group> groups;
    for (const auto& volume : survey.volumes) {
        const bool byDisk = isGroupedByDisk(volume.diskClass);
        const auto id = byDisk ? diskGroupId(volume.disks) : volume.stableId();
        // An existing group is left as it is, so the first volume seen decides the kind and later
        // ones add only their mount points.
        auto [entry, added] = groups.try_emplace(id, Group{{}, kindOf(volume.diskClass)});
        if (added) (byDisk ? diskOrder : volumeOrder).push_back(id);
        entry->second.volumes.insert(volume.mount.mountPoint);
    }
    std::vector<QNDiskInfo> infos;
    // Network volume N, then disk D at "/" and again at "/home", come out as D with both mount
    // points, then N.
    for (const auto* order : {&diskOrder, &volumeOrder}) {
        for (const auto& id : *order) infos.emplace_back(id, groups[id].volumes, groups[id].kind);
    }
    return infos;
}

std::vector<QNDiskInfo> QNDiskInfo::allDiskInfos(const fs::SystemRoots& roots,
                                                 const std::function<void(const Error&)>& reportError) {
    auto survey = fs::surveyVolumes(roots);
    if (!survey.ok()) {
        if (reportError) reportError(survey.error());
        return {};
    }
    return allDiskInfos(survey.value());
}

}  // namespace quorin
