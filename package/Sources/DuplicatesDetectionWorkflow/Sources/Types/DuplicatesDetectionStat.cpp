/*
 * Sums the statistics of equivalence groups per filtering category and keeps them with the figures
 * of the scan. The factory works in two passes, first adding each group's counted statistic into
 * an array indexed by criterion, then moving the sums into a map for the listed criteria. Lookups
 * read that map and never count again.
 */
#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesDetectionStat.h"

#include <array>
#include <bit>

#include "DuplicatesDetectionWorkflow/Sources/Utility/CountedGroupStatistic.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionLists.h"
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
    // Each group is added to the categories that hold it from what it kept of its last count: only
    // a group that changed since reads its copies again.
    constexpr std::size_t kCriteria = static_cast<std::size_t>(FilteringCriterion::similarAudio) + 1;
    // Indexed by the criterion's numeric value, so similarAudio has to stay the highest one; a
    // criterion beyond it would fall outside the array.
    std::array<GroupedStatistic, kCriteria> sums;
    std::uint32_t listed = 0;
    // One bit for each listed criterion, which limits their numeric values to 0 through 31.
    for (const auto criterion : statisticCriterion()) listed |= 1u << static_cast<int>(criterion);
    for (const auto& group : groups) {
        const auto counted = countedStatisticOf(*group);
        // Visits the set bits alone, lowest first: for binary 1010 the statistic goes to index 1,
        // clearing the lowest bit leaves 1000, then it goes to index 3 and the loop ends. The mask
        // drops criteria that aren't listed.
        for (auto bits = counted->holdingCriteria & listed; bits != 0; bits &= bits - 1) sums[std::countr_zero(bits)] += counted->statistic;
    }
    // A category listed twice holds its groups twice.
    Statistics statistics;
    for (const auto criterion : statisticCriterion()) {
        // An existing entry is kept and added to, so a sum of 5 under a criterion listed twice
        // becomes 10.
        statistics.try_emplace(criterion, criterion).first->second += sums[static_cast<std::size_t>(criterion)];
    }
    std::int64_t iTunesLibraries = 0;
    std::int64_t photosLibraries = 0;
    for (const auto& node : mediaLibraryNodes) {
        // A null node or one without library info leaves info null; both casts then give null and
        // nothing is counted.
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
    // A criterion that was not counted gets a default statistic that still names it, so callers
    // need no separate check for a missing entry.
    missing.criterion = criterion;
    return missing;
}

}  // namespace quorin
