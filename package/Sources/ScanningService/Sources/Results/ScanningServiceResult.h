#pragma once
// What a finished scan hands back: its groups with their differences and automatic selection, the
// media libraries it met, the size threshold it applied, how much it examined, and what it could
// not read.

#include <cstdint>
#include <memory>
#include <vector>

#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "ScanningService/Sources/Results/DetectionRecords.h"
#include "ScanningService/Sources/Results/UnreadFiles.h"
#include "ScanningService/Sources/Results/UnscannedLocations.h"

namespace quorin {

class EquivalenceCandidatesStorage;

struct ScanningServiceResult {
    std::vector<ScanningServiceDetectionResult> detectionResults;  // in candidate order
    std::vector<std::shared_ptr<const QNDirectoryNode>> mediaLibraries;
    std::int64_t usedSizeThreshold = 0;  // 0 when no group was found
    std::int64_t scannedNodesCount = 0;
    std::int64_t scannedNodesSize = 0;
    // True when the automatic threshold was used: groups were then kept or dropped whole.
    bool keepDuplicatesSmallerThenThresholdIfEquivalenceFits = false;
    // The scan's candidate groups, which the workflow hands on to the duplicates monitor.
    std::shared_ptr<EquivalenceCandidatesStorage> equivalenceCandidatesStorage;
    // Locations given but not walked (unreadable, gone, on a pseudo filesystem); their content took
    // no part in the groups. A scan that walked none of its locations fails instead.
    std::vector<UnscannedLocation> unscannedLocations;
    // Files walked whose content could not be read, and folders below the locations whose entries
    // could not be listed: how many in all and the first of them with their errors (UnreadFiles.h).
    // With unscanned locations, what makes a scan partial.
    std::int64_t unreadFilesCount = 0;
    std::vector<UnreadFile> unreadFiles;

    bool isPartial() const { return !unscannedLocations.empty() || unreadFilesCount > 0; }
};

}  // namespace quorin
