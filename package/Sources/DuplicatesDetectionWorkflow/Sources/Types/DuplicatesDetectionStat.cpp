#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesDetectionStat.h"

#include <unordered_map>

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
    // A group belongs to several categories (all, exact, its kind of file): its copies' facts are
    // read for the first of them and added to the others.
    std::unordered_map<const QNEquivalence*, GroupedStatistic> counted;
    counted.reserve(groups.size());
    Statistics statistics;
    for (std::size_t position = 0; position < grouped.size(); ++position) {
        const auto [criterion, criterionGroups] = grouped[position];
        GroupedStatistic statistic(criterion);
        for (const auto& group : criterionGroups) {
            auto [found, isNew] = counted.try_emplace(group.get());
            if (isNew) found->second = GroupedStatistic::ofGroup(*group);
            statistic += found->second;
        }
        statistics.insert_or_assign(criterion, statistic);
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
