#pragma once
// The detection workflow's analytics: a listener of the workflow's router that turns what the user
// does and what scans and cleans find into events, and changes the analytics screen with the
// presented screen. It keeps nothing between calls: every event is built from the call's
// arguments. Main thread only, like every router listener.

#include <string>

#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouterListner.h"
#include "FileServices/Sources/AppAgents/AppAgentKind.h"
#include "SpecificTools/Sources/Analytics/CommonAnalyticsSender.h"

namespace quorin {

class AnalyticsSender : public CommonAnalyticsSender, public DuplicatesDetectionRouterListner {
public:
    static constexpr const char* kName = "duplicates detection";

    using CommonAnalyticsSender::CommonAnalyticsSender;

    std::string contextName() const override { return kName; }
    std::string categoryName() const override { return kName; }
    std::string logAuthor() const override { return "AnalyticsSender"; }

    // The dialog asking to open the Music/iTunes or Photos library; choice 0 open, 1 always open,
    // 2 skip this library.
    void trackLibraryDialogShown(AppAgentKind appAgentKind, AppAgentAction progressKind);
    void trackLibraryDialogChoice(AppAgentKind appAgentKind, AppAgentAction progressKind, int choice);

    void suggestScanLocationURLs(const std::vector<FileUrl>&, const ScanLocationsSource&, Router&) override;
    void addScanLocationURLs(const std::vector<FileUrl>&, const ScanLocationsSource&, Router&) override;
    void addScanLocations(const std::vector<ScanLocationInput>&, const ScanLocationsSource&, Router&) override;
    void removeScanLocations(const ScanLocationViewModels&, Router&) override;
    void startScan(Sender, Router&) override;
    void didStartScan(const std::vector<ScanLocationPtr>&, Router&) override;
    void stopScan(Sender, Router&) override;
    void didFinishScan(double durationSeconds, bool stopped, const DuplicatesDetectionStat&, Router&) override;
    void rescan(Sender, Router&) override;
    void showScanResults(Sender, std::optional<bool> isDetailed, const FilteringCriterionBoxPtr&, Router&) override;
    void showCleanResults(Sender) override;
    void switchDetailedScanResults(Sender, bool toGridMode, Router&) override;
    void filterScanResultsWithFilteringString(const std::string&, bool inGridMode, Router&) override;
    void didStartClean(Sender, const DuplicatesDetectionStat&, bool isImmediate, Router&) override;
    void stopClean(Sender, Router&) override;
    void didFinishClean(const CleaningResult&, const DuplicatesDetectionStat&, Router&) override;
    void showRemainingScanResults(Sender, Router&) override;
    void resetWorkflow(Router&) override;
    void didSwitchToScreen(const std::shared_ptr<const BaseDuplicatesDetectionScreen>&, Router&) override;
    void didUndoActionWithNamed(const std::string&, Router&) override;
    void didRedoActionWithNamed(const std::string&, Router&) override;
    void didResolveSuggestionOfSmartSelectionRule(const SmartSelectionRule&, SmartSelectionRuleSuggestionResolution,
                                                  bool isPermanent, Router&) override;
    void resolveOriginalSelectionWarning(bool selectionApproved, bool suppressWarning, Router&) override;
    void selectAllDuplicatesWithinURL(const FileUrl&, Router&) override;
    void deselectAllDuplicatesWithinURL(const FileUrl&, Router&) override;
    void makeEquivalencesExpanded(bool expanded, Sender, Router&) override;

private:
    // The full form; no `required` means deliveryRequired().
    void send(const std::string& category, const std::string& action, const std::optional<std::string>& label,
              std::optional<std::int64_t> value, const CustomDimensions& dimensions = {},
              const CustomMetrics& metrics = {}, std::optional<bool> required = std::nullopt);
    void sendLibraryDialogEvent(AppAgentKind appAgentKind, AppAgentAction progressKind, const std::string& label);
    void sendAddedLocations(const ScanLocationsSource& source, std::size_t count);
};

}  // namespace quorin
