#pragma once
// The statistician as a listener of one detection router: nine of the user's actions in a detection
// workflow change the usage statistics, each through exactly one update of the statistician (a new
// published store and a rewritten file); every other action changes nothing. Actions marked below
// count only while the application is the active one.
//
//   startScan (active)                  detectionProgressScreenViewed
//   didStartScan                        lastCleanupCompleteSuccessfully cleared
//   didFinishScan (stopped ones too)    the scan update: one more scan, its libraries, whether a
//                                       location lies on an external drive, its found size; then
//                                       the scan-count dimension is the count itself
//   showScanResults (active)            detailed: reviewDetectionResultsScreenViewed;
//                                       brief: reviewDetailedDetectionResultsScreenViewed
//   filterScanResultsWithString         searchUsed, whatever the text
//   startClean (active)                 cleanProgressScreenViewed
//   didFinishClean (cancelled too)      one more clean, its succeeded size, whether none failed,
//                                       reviewCleanResultsScreenViewed while active; then the
//                                       clean-count dimension is the count itself
//   showRemainingScanResults (active)   as showScanResults with the detailed flag on
//   didResolveSuggestion...             algorithmTought
//
// The pairing of the two review flags is as written: the detailed results set the flag without
// "Detailed" in its name. External drives are looked up in the statistician's survey of the
// mounted volumes, in memory: nothing is stat'ed on the main thread. Sums saturate.
//
// Each workflow adds one as its third listener and removes it when it goes (QNDuplicatesDetectionWorkflow).
// Main thread only, inside the router's broadcast.

#include <memory>

#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouterListner.h"

namespace quorin {

class QNStatistician;

class StatisticianRouterListener final : public DuplicatesDetectionRouterListner {
public:
    explicit StatisticianRouterListener(std::shared_ptr<QNStatistician> statistician) : statistician_(std::move(statistician)) {}

    const std::shared_ptr<QNStatistician>& statistician() const { return statistician_; }

    void startScan(Sender sender, Router& router) override;
    void didStartScan(const std::vector<ScanLocationPtr>& scanLocations, Router& router) override;
    void didFinishScan(double durationSeconds, bool stopped, const DuplicatesDetectionStat& stat, Router& router) override;
    void showScanResults(Sender sender, std::optional<bool> isDetailed, const FilteringCriterionBoxPtr& criterion, Router& router) override;
    void filterScanResultsWithFilteringString(const std::string& text, bool inGridMode, Router& router) override;
    void startClean(Sender sender, Router& router) override;
    void didFinishClean(const CleaningResult& result, const DuplicatesDetectionStat& stat, Router& router) override;
    void showRemainingScanResults(Sender sender, Router& router) override;
    void didResolveSuggestionOfSmartSelectionRule(const SmartSelectionRule& rule, SmartSelectionRuleSuggestionResolution resolution,
                                                  bool isPermanent, Router& router) override;

    // Whether the scan touched an external drive: the first of its locations that lies on one.
    bool scanTouchedExternalDrive(const DuplicatesDetectionStat& stat) const;

private:
    void showResults(bool isDetailed);

    const std::shared_ptr<QNStatistician> statistician_;
};

}  // namespace quorin
