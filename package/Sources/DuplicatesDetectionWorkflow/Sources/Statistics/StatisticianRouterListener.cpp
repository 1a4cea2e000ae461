/*
 * Turns the router's broadcasts into updates of the usage statistics. Each handler passes the
 * statistician a block that edits the store it is given, and the handlers for screens first ask
 * whether the application is active. The handlers that end a scan or a clean also read the new
 * count back for the custom dimensions, so their update has to come first.
 */
#include "DuplicatesDetectionWorkflow/Sources/Statistics/StatisticianRouterListener.h"

#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "Statistician/Sources/QNStatistician.h"

namespace quorin {

void StatisticianRouterListener::startScan(Sender, Router&) {
    if (!statistician_->isApplicationActive()) return;
    statistician_->updateStatisticsWithBlock([](StatisticianStore& s) { s.setDetectionProgressScreenViewed(true); });
}

void StatisticianRouterListener::didStartScan(const std::vector<ScanLocationPtr>&, Router&) {
    statistician_->updateStatisticsWithBlock([](StatisticianStore& s) { s.setLastCleanupCompleteSuccessfully(false); });
}

// Stops at the first match. Locations that are null or have no URL are skipped, so an empty list,
// or one of such entries alone, gives false.
bool StatisticianRouterListener::scanTouchedExternalDrive(const DuplicatesDetectionStat& stat) const {
    for (const auto& location : stat.scanLocations()) {
        if (!location || !location->url()) continue;
        if (statistician_->isExternalDriveLocation(location->url()->path())) return true;
    }
    return false;
}

void StatisticianRouterListener::didFinishScan(double, bool, const DuplicatesDetectionStat& stat, Router&) {
    const bool external = scanTouchedExternalDrive(stat);
    statistician_->updateStatisticsWithBlock([&](StatisticianStore& s) {
        // Saturating sums keep a total at its limit where a plain addition would overflow.
        s.setNumberOfFinishedScans(saturatingAdd(s.numberOfFinishedScans(), 1));
        s.setNumberOfPhotoLibrariesScanned(saturatingAdd(s.numberOfPhotoLibrariesScanned(), stat.numberOfScannedPhotosLibraries()));
        s.setNumberOfITunesLibrariesScanned(saturatingAdd(s.numberOfITunesLibrariesScanned(), stat.numberOfScannedITunesLibraries()));
        // Once true it stays true: a later scan of internal drives alone doesn't clear it.
        s.setScannedExternalDrives(s.scannedExternalDrives() || external);
        s.setFoundSize(saturatingAdd(s.foundSize(), stat.existingSize()));
    });
    // Read after the update, so this scan is included: with 4 finished scans before, the dimension
    // becomes 5.
    CustomDimensionsHolder::setScanCount(statistician_->store()->numberOfFinishedScans());
}

// Shared by both ways of showing results, so the check for the active application lives here and
// neither caller repeats it.
void StatisticianRouterListener::showResults(bool isDetailed) {
    if (!statistician_->isApplicationActive()) return;
    statistician_->updateStatisticsWithBlock([isDetailed](StatisticianStore& s) {
        if (isDetailed) {
            s.setReviewDetectionResultsScreenViewed(true);
        } else {
            s.setReviewDetailedDetectionResultsScreenViewed(true);
        }
    });
}

void StatisticianRouterListener::showScanResults(Sender, std::optional<bool> isDetailed, const FilteringCriterionBoxPtr&, Router&) {
    // Every caller names the flag; without one there is nothing to record.
    if (isDetailed) showResults(*isDetailed);
}

void StatisticianRouterListener::showRemainingScanResults(Sender, Router&) { showResults(true); }

void StatisticianRouterListener::filterScanResultsWithFilteringString(const std::string&, bool, Router&) {
    statistician_->updateStatisticsWithBlock([](StatisticianStore& s) { s.setSearchUsed(true); });
}

void StatisticianRouterListener::startClean(Sender, Router&) {
    if (!statistician_->isApplicationActive()) return;
    statistician_->updateStatisticsWithBlock([](StatisticianStore& s) { s.setCleanProgressScreenViewed(true); });
}

void StatisticianRouterListener::didFinishClean(const CleaningResult& result, const DuplicatesDetectionStat&, Router&) {
    // An inactive application skips only the screen flag below; the clean itself is counted either
    // way.
    const bool active = statistician_->isApplicationActive();
    statistician_->updateStatisticsWithBlock([&](StatisticianStore& s) {
        s.setNumberOfFinishedCleans(saturatingAdd(s.numberOfFinishedCleans(), 1));
        s.setCleanedSize(saturatingAdd(s.cleanedSize(), result.progress.sizeOfSuccededItems));
        // Overwrites the value that didStartScan cleared: one failed item is enough to make it
        // false, and a clean with no items at all leaves it true.
        s.setLastCleanupCompleteSuccessfully(result.progress.numberOfFailedItems == 0);
        if (active) s.setReviewCleanResultsScreenViewed(true);
    });
    CustomDimensionsHolder::setCleanCount(statistician_->store()->numberOfFinishedCleans());
}

void StatisticianRouterListener::didResolveSuggestionOfSmartSelectionRule(const SmartSelectionRule&, SmartSelectionRuleSuggestionResolution,
                                                                          bool, Router&) {
    statistician_->updateStatisticsWithBlock([](StatisticianStore& s) { s.setAlgorithmTought(true); });
}

}  // namespace quorin
