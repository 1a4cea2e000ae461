#pragma once
// The switchboard of one detection workflow. Every user action of the detection window and every
// notice of the workflow is one operation here; the router does no work of its own: it hands the
// operation to every listener, synchronously, and answers what is allowed now by asking its
// validator (the presented screen), with safe defaults when there is none.
//
// Main thread only. A listener may call the router again from inside a notice: the nested
// broadcast runs to completion before the outer one goes on. Listeners are held weakly: one that
// is removed or destroyed during a broadcast is not called after that.
//
// The validation answers are key-value properties that follow the validator ("validator.<key>"),
// so controls observing "router.validationOfStartScan" update when the validator is replaced or
// announces a change; validationOfAllEquivalencesExpansion is read when asked and not announced.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouterListner.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/QNDuplicatesDetectionRouterValidator.h"
#include "platform/kv/Object.h"

namespace quorin {

class DuplicatesDetectionRouter : public TZBaseRouter<DuplicatesDetectionRouterListner>, public kv::Object {
public:
    using Sender = RouterActionSender;

    DuplicatesDetectionRouter() = default;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

    // --- validator (held weakly)
    std::shared_ptr<QNDuplicatesDetectionRouterValidator> validator() const;
    void setValidator(const std::shared_ptr<QNDuplicatesDetectionRouterValidator>& validator);

    // --- broadcasts
    void askOfTermination(const TerminationSuspender& suspender);
    void launchAppropriateScanLocationsPanel(Sender sender);
    void launchAddScanLocationsPanel(Sender sender);
    void launchSuggestedSpacesPanel(Sender sender);
    void suggestScanLocationURLs(const std::vector<FileUrl>& urls, const ScanLocationsSource& source);
    void addScanLocationURLs(const std::vector<FileUrl>& urls, const ScanLocationsSource& source);
    void addScanLocations(const std::vector<ScanLocationInput>& inputs, const ScanLocationsSource& source);
    void removeScanLocations(const ScanLocationViewModels& scanLocations);
    void startScan(Sender sender);
    void didStartScan(const std::vector<ScanLocationPtr>& scanLocations);
    void stopScan(Sender sender);
    void didFinishScan(double durationSeconds, bool stopped, const DuplicatesDetectionStat& stat);
    void rescan(Sender sender);
    void showScanResults(Sender sender, std::optional<bool> isDetailed, const FilteringCriterionBoxPtr& criterion);
    void showCleanResults(Sender sender);
    void switchDetailedScanResults(Sender sender, bool toGridMode);
    void toggleDuplicateSelection(Sender sender);
    void filterScanResultsWithString(const std::string& text, bool inGridMode);
    void startClean(Sender sender);
    void didStartClean(Sender sender, const DuplicatesDetectionStat& stat, bool isImmediate);
    void stopClean(Sender sender);
    void didFinishClean(const CleaningResult& result, const DuplicatesDetectionStat& stat);
    void showRemainingScanResults(Sender sender);
    void reviewTrashed(Sender sender);
    void resetWorkflow();
    void startOverWorkflow(Sender sender, const RouterCallback& callback) { startOverWorkflow(sender, false, callback); }
    void startOverWorkflow(Sender sender, bool suppressAlert, const RouterCallback& callback);
    // Listeners get `router`, the one given here (the detection window passes its own).
    void startReview(Sender sender, const DuplicatesMonitorReviewSpec& spec, DuplicatesDetectionRouter& router);
    void finishReview(Sender sender, const RouterCallback& callback);
    void shareCleanResults(Sender sender, std::int64_t totalCleanedSize);
    void didSwitchToScreen(const std::shared_ptr<const BaseDuplicatesDetectionScreen>& screen);
    void didUndoAction(const std::string& name);
    void didRedoAction(const std::string& name);
    // Each listener gets a box of its own; none stays none.
    void changeOrderingCriterion(std::optional<OrderingCriterion> criterion, bool isAscending);
    void putBackAll(Sender sender);
    void reselect(Sender sender, SelectionStrategy strategy);
    void reselect(Sender sender, SelectionStrategy strategy, const FilteringCriterionBoxPtr& criterion);
    void deselectAll(Sender sender);
    // The sender is not passed on.
    void changeFilterSelection(const FilteringCriterionBoxPtr& criterion, Sender sender);
    void didResolveSuggestionOfSmartSelectionRule(const SmartSelectionRule& rule,
                                                  SmartSelectionRuleSuggestionResolution resolution, bool isPermanent);
    void exportSelectedDuplicates(Sender sender);
    void exportEquivalencesJSON(Sender sender);
    void showSimilarsTip(const RouterCallback& callback);
    void hideSimilarsTip();
    void addToIgnoreListWithDuplicateViewModels(const DuplicateViewModels& viewModels);
    void resolveOriginalSelectionWarning(bool selectionApproved, bool suppressWarning);
    void selectAllDuplicatesWithinURL(const FileUrl& url);
    void deselectAllDuplicatesWithinURL(const FileUrl& url);
    void makeEquivalencesExpanded(bool expanded, Sender sender);

    // --- validation: the validator's answer, or hidden / empty / the plain stop titles without one
    RouterValidationResult validateRemoveScanLocations(const std::vector<ScanLocationPtr>& scanLocations);
    std::vector<FileUrl> acceptableURLsFromScanLocationURLs(const std::vector<FileUrl>& urls, bool allowsUnreadable);
    SelectionStrategies validReselectionStrategies() const;
    std::string titleOfStopScanButton() const;
    std::string titleOfStopScanMenuItem() const;
#define QUORIN_DECLARE_ROUTER_VALIDATION(name) RouterValidationResult name() const;
    QUORIN_ANNOUNCED_ROUTER_VALIDATIONS(QUORIN_DECLARE_ROUTER_VALIDATION)
#undef QUORIN_DECLARE_ROUTER_VALIDATION
    RouterValidationResult validationOfAllEquivalencesExpansion() const;
    RouterValidationResult validationAddToIgnoreListWithDuplicateViewModels(const DuplicateViewModels& viewModels);

    static constexpr const char* kValidatorKey = "validator";

private:
    template <typename Call>
    void broadcast(Call&& call) {
        listenToBlock([&](DuplicatesDetectionRouterListner& listener) { call(listener); });
    }
};

}  // namespace quorin
