#pragma once
// A physical disk (or a volume that counts as one) with the mount points of its volumes and its kind,
// from which follows how many threads may read it at once. Immutable once made; equal and hashed by
// `uniqueID` alone.
//
// `allDiskInfos` groups the mounted volumes: volumes on internal solid-state or rotating disks are
// grouped by the physical disks below them (all volumes of one disk share one info, identified by the
// disk's serial number, else its device number); every other volume (external, network, virtual) is
// an info of its own, identified by its filesystem UUID, else its mount source and mount point.
// Identifiers are the same on every call: nothing is random.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/VolumeSurvey.h"

namespace quorin {

enum QNDiskKind : int {
    QNDiskKindUnknown = 0,     // no physical disk below (tmpfs, overlay); also the placeholder disk
    QNDiskKindSolidState = 1,
    QNDiskKindRotational = 2,
    QNDiskKindExternal = 3,
    QNDiskKindNetwork = 4,
};

class QNDiskInfo {
public:
    QNDiskInfo(std::string uniqueID, std::set<std::filesystem::path> volumeURLs, int kind);

    const std::string& uniqueID() const { return uniqueID_; }
    const std::set<std::filesystem::path>& volumeURLs() const { return volumeURLs_; }
    int kind() const { return kind_; }

    // Threads that may hold access at once: 4 on solid state, 2 on a rotating disk, 1 on anything else.
    int maxTreads() const;

    // The machine's disks and volumes, surveyed afresh; problems shrink the list (reported through
    // `reportError`) instead of failing.
    static std::vector<QNDiskInfo> allDiskInfos(const fs::SystemRoots& roots,
                                                const std::function<void(const Error&)>& reportError);
    // The grouping of an existing survey.
    static std::vector<QNDiskInfo> allDiskInfos(const fs::VolumeSurvey& survey);

    static int kindOf(fs::DiskClass diskClass);

    friend bool operator==(const QNDiskInfo& a, const QNDiskInfo& b) { return a.uniqueID_ == b.uniqueID_; }

private:
    std::string uniqueID_;
    std::set<std::filesystem::path> volumeURLs_;
    int kind_;
};

}  // namespace quorin

template <>
struct std::hash<quorin::QNDiskInfo> {
    std::size_t operator()(const quorin::QNDiskInfo& info) const noexcept { return std::hash<std::string>()(info.uniqueID()); }
};
