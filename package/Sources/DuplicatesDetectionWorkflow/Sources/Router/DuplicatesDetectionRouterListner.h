/*
 * Forms the receiving end of DuplicatesDetectionRouter's broadcasts. The router reaches its
 * listeners through this base class, so virtual dispatch picks the override or falls back to the
 * empty body. Most notices carry the router that the listener can answer through, which allows a
 * further broadcast from inside a notice. Arguments passed by reference belong to the caller and
 * are good only until the notice returns.
 */
#pragma once
// A listener of the detection router: one member per router notice, each with an empty body, so a
// listener overrides only what it acts on. Listeners are called on the main thread, synchronously,
// in no fixed order: none may rely on another having been called before or after it.

#include "DuplicatesDetectionWorkflow/Sources/Router/RouterArgumentTypes.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/TerminationHandshake.h"
#include "base/Sources/TZBaseRouter.h"

namespace quorin {

// Declared and not included: the router's header includes this one, and references are all that is
// needed here.
class DuplicatesDetectionRouter;

// Mark each overriding member with override. As the bases are empty and not pure, a signature that
// differs slightly would compile as a new function, and the notice would be silently ignored.
class DuplicatesDetectionRouterListner : public TZBaseRouterListner {
public:
    using Router = DuplicatesDetectionRouter;
    using Sender = RouterActionSender;

    // The same suspender is offered to each listener in turn, as a reference.
    virtual void askOfTermination(Router&, const TerminationSuspender&) {}
    virtual void launchAppropriateScanLocationsPanel(Sender, Router&) {}
    virtual void launchAddScanLocationsPanel(Sender, Router&) {}
    virtual void launchSuggestedSpacesPanel(Sender, Router&) {}
    virtual void suggestScanLocationURLs(const std::vector<FileUrl>&, const ScanLocationsSource&, Router&) {}
    virtual void addScanLocationURLs(const std::vector<FileUrl>&, const ScanLocationsSource&, Router&) {}
    virtual void addScanLocations(const std::vector<ScanLocationInput>&, const ScanLocationsSource&, Router&) {}
    virtual void removeScanLocations(const ScanLocationViewModels&, Router&) {}
    virtual void startScan(Sender, Router&) {}
    virtual void didStartScan(const std::vector<ScanLocationPtr>&, Router&) {}
    virtual void stopScan(Sender, Router&) {}
    // Copy the stat if it is needed after the notice returns.
    virtual void didFinishScan(double /*durationSeconds*/, bool /*stopped*/, const DuplicatesDetectionStat&, Router&) {}
    virtual void rescan(Sender, Router&) {}
    virtual void showScanResults(Sender, std::optional<bool> /*isDetailed*/, const FilteringCriterionBoxPtr&, Router&) {}
    virtual void showCleanResults(Sender) {}
    virtual void switchDetailedScanResults(Sender, bool /*toGridMode*/, Router&) {}
    virtual void toggleDuplicateSelection(Sender, Router&) {}
    // Sent by the router's filterScanResultsWithString.
    virtual void filterScanResultsWithFilteringString(const std::string&, bool /*inGridMode*/, Router&) {}
    virtual void startClean(Sender, Router&) {}
    virtual void didStartClean(Sender, const DuplicatesDetectionStat&, bool /*isImmediate*/, Router&) {}
    virtual void stopClean(Sender, Router&) {}
    virtual void didFinishClean(const CleaningResult&, const DuplicatesDetectionStat&, Router&) {}
    virtual void showRemainingScanResults(Sender, Router&) {}
    virtual void reviewTrashed(Sender, Router&) {}
    virtual void resetWorkflow(Router&) {}
    // To run the callback later, store a copy, not the reference. If it came from
    // KeptRouterCallback::start, letting the last copy go without running it counts as dropping
    // the request.
    virtual void startOverWorkflow(Sender, bool /*suppressAlert*/, Router&, const RouterCallback&) {}
    // The router given is the one named by the caller of startReview, which need not be the one
    // that is broadcasting.
    virtual void startReview(Sender, const DuplicatesMonitorReviewSpec&, Router&) {}
    virtual void finishReview(Sender, const RouterCallback&) {}
    virtual void didShareCleanResults(Sender, std::int64_t /*totalCleanedSize*/, Router&) {}
    virtual void didSwitchToScreen(const std::shared_ptr<const BaseDuplicatesDetectionScreen>&, Router&) {}
    virtual void didUndoActionWithNamed(const std::string&, Router&) {}
    virtual void didRedoActionWithNamed(const std::string&, Router&) {}
    // The box is null when no ordering criterion was given, so test it before reading it.
    virtual void changeOrderingCriterion(const OrderingCriterionBoxPtr&, bool /*isAscending*/, Router&) {}
    virtual void putBackAll(Sender, Router&) {}
    // Overriding just one reselect hides the other for calls made through the derived type. Calls
    // from the router still reach both, since they go through this base.
    virtual void reselect(Sender, SelectionStrategy, Router&) {}
    virtual void reselect(Sender, SelectionStrategy, const FilteringCriterionBoxPtr&, Router&) {}
    virtual void deselectAll(Sender, Router&) {}
    virtual void suggestSmartSelectionRule(const SmartSelectionRule&, const std::shared_ptr<QNEquivalence>&, Router&) {}
    virtual void changeFilterSelection(const FilteringCriterionBoxPtr&, Router&) {}
    virtual void updateSmartSelectionRuleCounters(const SmartSelectionRuleCounters&, Router&) {}
    virtual void didResolveSuggestionOfSmartSelectionRule(const SmartSelectionRule&, SmartSelectionRuleSuggestionResolution,
                                                          bool /*isPermanent*/, Router&) {}
    virtual void exportSelectedDuplicates(Sender, Router&) {}
    virtual void exportEquivalencesJSON(Sender, Router&) {}
    virtual void showSimilarsTip(Router&, const RouterCallback&) {}
    virtual void hideSimilarsTip(Router&) {}
    virtual void addToIgnoreListWithDuplicateViewModels(const DuplicateViewModels&, Router&) {}
    virtual void resolveOriginalSelectionWarning(bool /*selectionApproved*/, bool /*suppressWarning*/, Router&) {}
    virtual void selectAllDuplicatesWithinURL(const FileUrl&, Router&) {}
    virtual void deselectAllDuplicatesWithinURL(const FileUrl&, Router&) {}
    // Carries the wanted state and is not a toggle, so a repeated notice with the same value asks
    // for nothing new.
    virtual void makeEquivalencesExpanded(bool /*expanded*/, Sender, Router&) {}
};

}  // namespace quorin
