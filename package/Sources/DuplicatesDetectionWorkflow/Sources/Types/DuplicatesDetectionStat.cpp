#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesDetectionStat.h"

#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionLists.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/GroupedEquivalenceCollection.h"
#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"

namespace quorin {

DuplicatesDetectionStat::DuplicatesDetectionStat(Statistics statistics, std::vector<ScanLocationPtr> scanLocations,
                                                 std::int64_t scannedNodesCount, std::int64_t scannedNodesSize,
                                                 std::int64_t numberOfScannedITunesLibraries,
                                                 std::int64_t numberOfScannedPhotosLibraries)
    : statistics_(std::move(statistics)),
      scanLocations_(std::move(scanLocations)),
      scannedNodesCount_(scannedNodesCount),
      scannedNodesSize_(scannedNodesSize),
      numberOfScannedITunesLibraries_(numberOfScannedITunesLibraries),
      numberOfScannedPhotosLibraries_(numberOfScannedPhotosLibraries) {}

DuplicatesDetectionStat DuplicatesDetectionStat::counting(const std::vector<std::shared_ptr<QNEquivalence>>& groups,
                                                          const std::vector<QNDirectoryNodePtr>& mediaLibraryNodes,
                                                          std::vector<ScanLocationPtr> scanLocations, std::int64_t scannedNodesCount,
                                                          std::int64_t scannedNodesSize) {
    const GroupedEquivalenceCollection grouped(statisticCriterion(), groups);
    Statistics statistics;
    for (std::size_t position = 0; position < grouped.size(); ++position) {
        const auto [criterion, criterionGroups] = grouped[position];
        statistics.insert_or_assign(criterion, GroupedStatistic(criterion, criterionGroups));
    }
    std::int64_t iTunesLibraries = 0;
    std::int64_t photosLibraries = 0;
    for (const auto& node : mediaLibraryNodes) {
        const auto* info = node ? node->mediaLibraryInfo().get() : nullptr;
        if (dynamic_cast<const ITunesLibraryInfo*>(info)) ++iTunesLibraries;
        if (dynamic_cast<const PhotosLibraryInfo*>(info)) ++photosLibraries;
    }
    return DuplicatesDetectionStat(std::move(statistics), std::move(scanLocations), scannedNodesCount, scannedNodesSize, iTunesLibraries,
                                   photosLibraries);
}

GroupedStatistic DuplicatesDetectionStat::of(FilteringCriterion criterion) const {
    auto found = statistics_.find(criterion);
    if (found != statistics_.end()) return found->second;
    GroupedStatistic missing;
    missing.criterion = criterion;
    return missing;
}

}  // namespace quorin
