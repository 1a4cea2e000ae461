/*
 * Plays both sides a router deals with in a test: the listeners it notifies and the validator it
 * asks. Listeners write to a log the test owns, with their name in front, so several can share one
 * vector that then shows who was told and in which order. The validator gives one common answer to
 * its validations, and changing it through its setter also tells observers.
 */
#pragma once
// A listener that writes each notice it gets as a line, and a validator whose answers the test sets.

#include <functional>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"

namespace quorin::routertest {

// Keeps a plain pointer to the log, so the vector must outlive the listener.
class RecordingListener : public DuplicatesDetectionRouterListner {
public:
    explicit RecordingListener(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}

    // The two hooks are optional and run after the line is written, so whatever a hook sets off is
    // logged behind its cause.
    std::function<void(Router&)> onStartScan;
    std::function<void(const TerminationSuspender&)> onAskOfTermination;

    void askOfTermination(Router&, const TerminationSuspender& suspender) override {
        note("askOfTermination");
        if (onAskOfTermination) onAskOfTermination(suspender);
    }
    void startScan(Sender, Router& router) override {
        note("startScan");
        if (onStartScan) onStartScan(router);
    }
    void stopScan(Sender, Router&) override { note("stopScan"); }
    // An absent `detailed` is written as "unsaid", to keep it apart from false. A listener named
    // "a" told neither value logs "a: showScanResults unsaid none".
    void showScanResults(Sender, std::optional<bool> detailed, const FilteringCriterionBoxPtr& criterion, Router&) override {
        note("showScanResults " + std::string(!detailed ? "unsaid" : *detailed ? "true" : "false") + " " +
             (criterion ? criterion->identifier() : "none"));
    }
    // Records whether a callback came along but does not call it.
    void startOverWorkflow(Sender sender, bool suppressAlert, Router&, const RouterCallback& callback) override {
        note("startOverWorkflow " + std::to_string(static_cast<int>(sender)) + " " + (suppressAlert ? "true" : "false") +
             (callback ? " callback" : " none"));
    }
    void changeOrderingCriterion(const OrderingCriterionBoxPtr& box, bool ascending, Router&) override {
        // Keeps the box itself, null included, so a test can check which object arrived and not
        // just its identifier.
        boxes.push_back(box);
        note("changeOrderingCriterion " + (box ? box->identifier() : std::string("none")) + (ascending ? " up" : " down"));
    }
    // Needs a criterion, unlike showScanResults, which accepts null.
    void changeFilterSelection(const FilteringCriterionBoxPtr& criterion, Router&) override {
        note("changeFilterSelection " + criterion->identifier());
    }
    void reselect(Sender, SelectionStrategy strategy, Router&) override {
        note("reselect " + std::to_string(static_cast<int>(strategy)));
    }
    // Writes no line; a test looks at `reviewRouter`, which is valid as long as that router lives.
    void startReview(Sender, const DuplicatesMonitorReviewSpec&, Router& router) override { reviewRouter = &router; }

    std::vector<OrderingCriterionBoxPtr> boxes;
    Router* reviewRouter = nullptr;

private:
    void note(const std::string& what) { log_->push_back(name_ + ": " + what); }
    std::string name_;
    std::vector<std::string>* log_;
};

class SettableValidator : public QNDuplicatesDetectionRouterValidator {
public:
    RouterValidationResult answer = RouterValidationResult::enabled;

    // Changes every answer, with the notices a screen sends.
    void setAnswer(RouterValidationResult value) {
        std::vector<std::string> keys = propertyTable().keys();
        // The assignment runs inside the change, so observers are told around it. Writing to
        // `answer` directly changes the answers silently.
        changeValuesForKeys(keys, [&] { answer = value; });
    }

    RouterValidationResult validateRemoveScanLocations(const std::vector<ScanLocationPtr>&, Router&) const override { return answer; }
    // Lets the list through unchanged, whatever `answer` says.
    std::vector<FileUrl> acceptableURLsFromScanLocationURLs(const std::vector<FileUrl>& urls, bool, Router&) const override {
        return urls;
    }
    SelectionStrategies validReselectionStrategies() const override { return {SelectionStrategy::newer}; }
    std::string titleOfStopScanButton() const override { return "Halt"; }
    std::string titleOfStopScanMenuItem() const override { return "Halt Scan"; }
// Expands to one override for each name in the announced list, so a validation added to that list
// is answered here without further work.
#define QUORIN_TEST_VALIDATION(name) \
    RouterValidationResult name() const override { return answer; }
    QUORIN_ANNOUNCED_ROUTER_VALIDATIONS(QUORIN_TEST_VALIDATION)
#undef QUORIN_TEST_VALIDATION
    RouterValidationResult validationOfAllEquivalencesExpansion() const override { return answer; }
    RouterValidationResult validationAddToIgnoreListWithDuplicateViewModels(const DuplicateViewModels&, Router&) const override {
        return answer;
    }
};

}  // namespace quorin::routertest
