#pragma once
// The immutable summary of one set of results: per result category, how many copies and bytes
// exist, were selected automatically or by hand, were deselected after the automatic selection,
// and are gone; plus the scan locations and the numbers of scanned nodes and libraries.
// Counted over the groups for the categories of `statisticCriterion()` current at creation
// (GroupedStatistic.h), or made from finished figures. Counts are signed 64-bit, sizes signed
// 64-bit byte counts; a missing category counts as 0.

#include <cstdint>
#include <map>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/GroupedStatistic.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"

namespace quorin {

class DuplicatesDetectionStat {
public:
    using Statistics = std::map<FilteringCriterion, GroupedStatistic>;

    DuplicatesDetectionStat() = default;
    DuplicatesDetectionStat(Statistics statistics, std::vector<ScanLocationPtr> scanLocations,
                            std::int64_t scannedNodesCount, std::int64_t scannedNodesSize,
                            std::int64_t numberOfScannedITunesLibraries = 0,
                            std::int64_t numberOfScannedPhotosLibraries = 0);
    // Counts the groups per statistic category and the Music/iTunes and Photos libraries among the
    // media-library nodes (nodes without a library description count for neither).
    static DuplicatesDetectionStat counting(const std::vector<std::shared_ptr<QNEquivalence>>& groups,
                                            const std::vector<QNDirectoryNodePtr>& mediaLibraryNodes,
                                            std::vector<ScanLocationPtr> scanLocations, std::int64_t scannedNodesCount,
                                            std::int64_t scannedNodesSize);

    const Statistics& statistics() const { return statistics_; }
    const std::vector<ScanLocationPtr>& scanLocations() const { return scanLocations_; }
    std::int64_t scannedNodesCount() const { return scannedNodesCount_; }
    std::int64_t scannedNodesSize() const { return scannedNodesSize_; }
    std::int64_t numberOfScannedITunesLibraries() const { return numberOfScannedITunesLibraries_; }
    std::int64_t numberOfScannedPhotosLibraries() const { return numberOfScannedPhotosLibraries_; }

    std::int64_t existingCount() const { return of(FilteringCriterion::all).total.count; }
    std::int64_t existingSize() const { return of(FilteringCriterion::all).total.size; }
    std::int64_t existingDuplicatesCount() const { return of(FilteringCriterion::allDuplicates).total.count; }
    std::int64_t existingDuplicatesSize() const { return of(FilteringCriterion::allDuplicates).total.size; }
    std::int64_t existingSimilarsCount() const { return of(FilteringCriterion::allSimilars).total.count; }
    std::int64_t existingSimilarsSize() const { return of(FilteringCriterion::allSimilars).total.size; }
    std::int64_t selectedCount() const { return autoselectedCount() + manuallySelectedCount(); }
    std::int64_t selectedSize() const { return autoselectedSize() + manuallySelectedSize(); }
    std::int64_t selectedDuplicatesCount() const { return selectedCountOf(FilteringCriterion::allDuplicates); }
    std::int64_t selectedSimilarsCount() const { return selectedCountOf(FilteringCriterion::allSimilars); }
    std::int64_t autoselectedCount() const { return of(FilteringCriterion::all).autoSelected.count; }
    std::int64_t autoselectedSize() const { return of(FilteringCriterion::all).autoSelected.size; }
    std::int64_t autoselectedSimilarsCount() const { return of(FilteringCriterion::allSimilars).autoSelected.count; }
    std::int64_t autoselectedSimilarsSize() const { return of(FilteringCriterion::allSimilars).autoSelected.size; }
    std::int64_t manuallySelectedCount() const { return of(FilteringCriterion::all).manual.count; }
    std::int64_t manuallySelectedSize() const { return of(FilteringCriterion::all).manual.size; }
    std::int64_t manuallySelectedSimilarsCount() const { return of(FilteringCriterion::allSimilars).manual.count; }
    std::int64_t manuallySelectedSimilarsSize() const { return of(FilteringCriterion::allSimilars).manual.size; }
    std::int64_t incorrectlyAutoselectedCount() const { return of(FilteringCriterion::all).incorrect.count; }
    std::int64_t incorrectlyAutoselectedSize() const { return of(FilteringCriterion::all).incorrect.size; }
    std::int64_t modifiedSelectionCount() const { return manuallySelectedCount() + incorrectlyAutoselectedCount(); }
    std::int64_t cleanedCount() const { return of(FilteringCriterion::all).cleaned.count; }
    std::int64_t cleanedSize() const { return of(FilteringCriterion::all).cleaned.size; }

    // Equal when the per-category statistics are; locations and node numbers are not compared.
    friend bool operator==(const DuplicatesDetectionStat& a, const DuplicatesDetectionStat& b) {
        return a.statistics_ == b.statistics_;
    }

private:
    GroupedStatistic of(FilteringCriterion criterion) const;
    std::int64_t selectedCountOf(FilteringCriterion criterion) const {
        const auto statistic = of(criterion);
        return statistic.autoSelected.count + statistic.manual.count;
    }

    Statistics statistics_;
    std::vector<ScanLocationPtr> scanLocations_;
    std::int64_t scannedNodesCount_ = 0;
    std::int64_t scannedNodesSize_ = 0;
    std::int64_t numberOfScannedITunesLibraries_ = 0;
    std::int64_t numberOfScannedPhotosLibraries_ = 0;
};

using DuplicatesDetectionStatPtr = std::shared_ptr<const DuplicatesDetectionStat>;

}  // namespace quorin
