/*
 * Carries out routed user actions by passing them on: panels, tips and expand requests to the
 * window's delegate, locations to the input model or its session, filters and selection to the
 * scan results phase, reviews to the workflow. Where an action needs the window, the input model
 * or the scan results model and finds none, it ends without an error. Adding locations from a
 * panel is a round trip: a launch method opens it, and the later answer goes back through the
 * router, which is first asked whether adding is allowed.
 */
#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontend.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/InputModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "SpecificTools/Sources/Scheduler/SchedulerService.h"

namespace quorin {

namespace {

constexpr const char* kRefusedScanLocationURLsKey = "scanLocationURLs";

// Builds the alert for locations that came too late to be added. Besides the localized texts, the
// error carries the refused paths in its info under kRefusedScanLocationURLsKey, in the order they
// were chosen.
Error refusedScanLocationsError(const std::vector<FileUrl>& urls) {
    std::vector<std::string> paths;
    paths.reserve(urls.size());
    // The path bytes as they are: a name need not be UTF-8.
    for (const auto& url : urls) paths.push_back(url.native());
    auto error = DuplicatesDetectionWorkflowError::make(DuplicatesDetectionWorkflowError::unableToAddScanLocations);
    error.setInfo(Error::kLocalizedDescriptionKey, DuplicatesDetectionWorkflowModule::localized("Selected scan locations cannot be added."));
    error.setInfo(Error::kLocalizedRecoverySuggestionKey,
                  DuplicatesDetectionWorkflowModule::localized("Please start a new scan session to add the desired locations."));
    error.setInfo(kRefusedScanLocationURLsKey, std::move(paths));
    return error;
}

// What the frontend does with a locations panel's answer. The panel may answer late: the add is
// validated then, against whatever is on view by that time.
PresentationFrontendDelegate::ScanLocationsPanelCallback validatedAddOfPanelLocations(std::weak_ptr<PresentationFrontend> weakFrontend) {
    // Held weakly, so an open panel does not keep the frontend alive. A cancelled panel (none) and
    // an empty choice end the same way, with no add and no alert.
    return [weakFrontend = std::move(weakFrontend)](std::optional<std::vector<FileUrl>> urls, const ScanLocationsSource& source) {
        const auto frontend = weakFrontend.lock();
        if (!frontend || !urls || urls->empty()) return;
        if (frontend->router()->validationOfAddScanLocations() == RouterValidationResult::enabled) {
            // Goes through the router rather than straight to the frontend's own method, with the
            // source the panel reported.
            frontend->router()->addScanLocationURLs(*urls, source);
            return;
        }
        // The answer is refused as a whole: with three locations chosen, none is added and the
        // error lists all three.
        if (const auto delegate = frontend->delegate()) delegate->presentError(refusedScanLocationsError(*urls), *frontend);
    };
}

}  // namespace

// --- scan locations

void PresentationFrontend::launchAppropriateScanLocationsPanel(Sender sender, Router& router) {
    const auto& phase = locationsSelectionPhase();
    // Outside the locations selection phase no panel opens at all. Within it, the suggested spaces
    // panel is for the phase's noneScreen, and any other screen gets the plain add panel.
    if (currentPhase() != phase) return;
    if (phase->currentScreen() == phase->noneScreen()) {
        launchSuggestedSpacesPanel(sender, router);
    } else {
        launchAddScanLocationsPanel(sender, router);
    }
}

// The callback needs the frontend to be owned by a shared_ptr: otherwise weak_from_this yields an
// empty pointer and the panel's answer is dropped.
void PresentationFrontend::launchAddScanLocationsPanel(Sender sender, Router&) {
    if (const auto delegate = delegate_.lock()) delegate->launchAddScanLocationsPanel(sender, validatedAddOfPanelLocations(weak_from_this()), *this);
}

void PresentationFrontend::launchSuggestedSpacesPanel(Sender sender, Router&) {
    if (const auto delegate = delegate_.lock()) delegate->launchSuggestedSpacesPanel(sender, validatedAddOfPanelLocations(weak_from_this()), *this);
}

// A suggestion goes to the selection phase and leaves the input model untouched here, unlike the
// two add methods below.
void PresentationFrontend::suggestScanLocationURLs(const std::vector<FileUrl>& urls, const ScanLocationsSource&, Router&) {
    locationsSelectionPhase()->suggestScanLocationURLs(urls);
}

// Does not validate: the panel callback has asked the router before it sends an add this way.
void PresentationFrontend::addScanLocationURLs(const std::vector<FileUrl>& urls, const ScanLocationsSource&, Router&) {
    if (const auto& input = presentationModel()->inputModel()) input->addScanLocationURLs(urls);
}

void PresentationFrontend::addScanLocations(const std::vector<ScanLocationInput>& inputs, const ScanLocationsSource&, Router&) {
    if (const auto& input = presentationModel()->inputModel()) input->addScanLocationInputs(inputs);
}

void PresentationFrontend::removeScanLocations(const ScanLocationViewModels& viewModels, Router&) {
    const auto& input = presentationModel()->inputModel();
    // Removal goes to the session behind the input model, not to the model itself, so both must
    // exist.
    if (const auto session = input ? input->duplicatesDetectionSession() : nullptr) session->removeScanLocations(viewModels);
}

// --- what the window shows

void PresentationFrontend::showScanResults(Sender, std::optional<bool> isDetailed, const FilteringCriterionBoxPtr& criterion, Router&) {
    // Cleared before the early return, so a call without isDetailed, or without results, still
    // leaves the review of clean results.
    if (state_) state_->setReviewingCleanResults(false);
    if (!isDetailed || !presentationModel()->scanResultsModel()) return;
    const auto& phase = scanResultsPhase();
    // A null criterion keeps the filter already set. With one given, the filter is in place before
    // the detailed setting changes.
    if (criterion) phase->setFilteringCriterion(criterion);
    phase->setDetailed(*isDetailed);
    // The reminder is given the size of what still exists, not the size first found.
    scheduleCleanReminder(presentationModel()->scanResultsModel()->stat().existingSize());
}

void PresentationFrontend::showCleanResults(Sender) {
    if (state_) state_->setReviewingCleanResults(true);
}

// Takes the same steps as showScanResults called with isDetailed true and no criterion, so the
// current filter stays.
void PresentationFrontend::showRemainingScanResults(Sender, Router&) {
    if (state_) state_->setReviewingCleanResults(false);
    if (!presentationModel()->scanResultsModel()) return;
    scanResultsPhase()->setDetailed(true);
    scheduleCleanReminder(presentationModel()->scanResultsModel()->stat().existingSize());
}

// --- the scan results on view

void PresentationFrontend::switchDetailedScanResults(Sender, bool toGridMode, Router&) {
    // Without a detailed screen the request is dropped and not remembered for a later one.
    if (const auto screen = scanResultsPhase()->detailedScreen()) screen->setGridMode(toGridMode);
}

void PresentationFrontend::filterScanResultsWithFilteringString(const std::string& filteringString, bool, Router&) {
    scanResultsPhase()->setFilteringString(filteringString);
}

void PresentationFrontend::changeOrderingCriterion(const OrderingCriterionBoxPtr& criterion, bool isAscending, Router&) {
    scanResultsPhase()->setOrderingCriterion(criterion, isAscending);
}

void PresentationFrontend::reselect(Sender, SelectionStrategy strategy, Router&) { scanResultsPhase()->reselect(strategy); }

void PresentationFrontend::reselect(Sender, SelectionStrategy strategy, const FilteringCriterionBoxPtr& criterion, Router&) {
    // A null criterion selects nothing new; it does not widen the request to a reselect of all
    // results, which is the overload above.
    if (criterion) scanResultsPhase()->reselect(strategy, *criterion);
}

// Deselecting is a reselect with the strategy none, so it takes the same path through the phase as
// the other strategies.
void PresentationFrontend::deselectAll(Sender, Router&) { scanResultsPhase()->reselect(SelectionStrategy::none); }

// Passes a null criterion on to the phase, where showScanResults would skip it.
void PresentationFrontend::changeFilterSelection(const FilteringCriterionBoxPtr& criterion, Router&) {
    scanResultsPhase()->setFilteringCriterion(criterion);
}

void PresentationFrontend::selectAllDuplicatesWithinURL(const FileUrl& url, Router&) { scanResultsPhase()->selectAllDuplicates(url); }

void PresentationFrontend::deselectAllDuplicatesWithinURL(const FileUrl& url, Router&) { scanResultsPhase()->deselectAllDuplicates(url); }

void PresentationFrontend::addToIgnoreListWithDuplicateViewModels(const DuplicateViewModels& viewModels, Router&) {
    if (const auto& model = presentationModel()->scanResultsModel()) model->addToIgnoreListDuplicateViewModels(viewModels);
}

void PresentationFrontend::resolveOriginalSelectionWarning(bool, bool suppressWarning, Router&) {
    // Just the wish to suppress is stored. Passing false returns here and does not take back a
    // true saved earlier.
    if (!suppressWarning) return;
    const auto preferences = spec_.servicesLocator ? spec_.servicesLocator->mixedPreferences() : nullptr;
    if (preferences) preferences->set_suppressOriginalSelectionWarning(true);
}

// --- requests to the window and to the workflow

void PresentationFrontend::reviewTrashed(Sender, Router&) {
    if (const auto delegate = delegate_.lock()) delegate->reviewTrashed(*this);
}

void PresentationFrontend::putBackAll(Sender, Router&) {
    if (const auto delegate = delegate_.lock()) delegate->putBackAll(*this);
}

void PresentationFrontend::showSimilarsTip(Router&, const RouterCallback& callback) {
    // The callback is handed over as the tip's closed handler; with no window it is not run.
    if (const auto delegate = delegate_.lock()) delegate->showSimilarsTip(*this, callback);
}

void PresentationFrontend::hideSimilarsTip(Router&) {
    if (const auto delegate = delegate_.lock()) delegate->hideSimilarsTip(*this);
}

void PresentationFrontend::makeEquivalencesExpanded(bool expanded, Sender, Router&) {
    const auto delegate = delegate_.lock();
    if (!delegate) return;
    if (expanded) {
        delegate->makeAllEquivalencesExpanded(*this);
    } else {
        delegate->makeAllEquivalencesCollapsed(*this);
    }
}

void PresentationFrontend::startReview(Sender, const DuplicatesMonitorReviewSpec& review, Router&) {
    // The presentation model's delegate is the workflow, a different object from the window behind
    // delegate_.
    if (const auto workflow = presentationModel()->delegate()) workflow->startReviewWithPresentationModel(*presentationModel(), review);
}

void PresentationFrontend::finishReview(Sender, const RouterCallback& callback) {
    // Without a workflow the callback is not run, so a caller must not count on it.
    if (const auto workflow = presentationModel()->delegate()) workflow->finishReviewWithPresentationModel(*presentationModel(), callback);
}

}  // namespace quorin
