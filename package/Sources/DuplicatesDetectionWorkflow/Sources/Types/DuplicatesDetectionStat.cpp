#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesDetectionStat.h"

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

GroupedStatistic DuplicatesDetectionStat::of(FilteringCriterion criterion) const {
    auto found = statistics_.find(criterion);
    if (found != statistics_.end()) return found->second;
    GroupedStatistic missing;
    missing.criterion = criterion;
    return missing;
}

}  // namespace quorin
