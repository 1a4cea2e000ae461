/*
 * Decides what the scan results screens let the user do and see: each query locks the weakly held
 * phase, reads the answer from it or from a model, and turns it into enabled, disabled or hidden.
 * Values the user changes, such as the filter, search text and grid mode, are passed on to the
 * phase, while a few lasting ones go to the preferences. The detailed screen adds its own state on
 * top, chiefly the similars tip, whose shown flag blocks cleaning, search and view mode switching
 * while it is up. Property tables, chained from subclass to base, publish these values by name
 * together with the key paths they depend on.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsScreens.h"

#include <algorithm>
#include <array>
#include <span>

#include "AnalyticsTracking/Sources/Context/AnalyticsContext.h"
#include "DuplicatesDetectionWorkflow/Sources/Analytics/AnalyticsSender.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/CleanResultsModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "base/Sources/GCD+Extensions.h"

namespace quorin {

namespace {

// Covers only the two visible outcomes. A caller that wants an action hidden has to return that
// itself before getting here, as the view layout and JSON export validations do.
RouterValidationResult enabledWhenScreenAllows(bool allowed) {
    return allowed ? RouterValidationResult::enabled : RouterValidationResult::disabled;
}

// The three go-to actions: where each leads in the sidebar.
constexpr std::array kExactDuplicateCategories = {
    FilteringCriterion::emptyExact, FilteringCriterion::allDuplicates, FilteringCriterion::applications, FilteringCriterion::archives,
    FilteringCriterion::documents,  FilteringCriterion::audio,         FilteringCriterion::images,       FilteringCriterion::folders,
    FilteringCriterion::video,      FilteringCriterion::other};
// The two "empty" criteria differ: emptySimilar belongs here and emptyExact to the exact list,
// while plain empty counts among the selected-file categories below. A new criterion has to be
// added to one of these arrays before a go-to action can take it into account.
constexpr std::array kSimilarFileCategories = {
    FilteringCriterion::emptySimilar, FilteringCriterion::allSimilars, FilteringCriterion::similarApplications,
    FilteringCriterion::similarImages, FilteringCriterion::similarAudio};
constexpr std::array kSelectedFileCategories = {FilteringCriterion::all, FilteringCriterion::cleaned, FilteringCriterion::empty,
                                                FilteringCriterion::selected};

// Enabled when the sidebar has a row of one of `categories` the user can open.
RouterValidationResult goToValidation(const std::vector<ScanResultsFilter>& rows, std::span<const FilteringCriterion> categories) {
    // Both conditions must hold for the same row. With a non-selectable images row and a
    // selectable cleaned row, the exact duplicates action is disabled and the selected files
    // action is enabled. An empty sidebar gives false, so the action is disabled.
    const bool reachable = std::any_of(rows.begin(), rows.end(), [&](const ScanResultsFilter& row) {
        return row.isSelectable() && std::find(categories.begin(), categories.end(), row.filteringCriterion()) != categories.end();
    });
    return enabledWhenScreenAllows(reachable);
}

}  // namespace

// The phase is kept as a weak pointer, so a screen never prolongs its life. That is why the
// methods below take a strong pointer into a local first, test it, and use that same local for the
// rest of the call.
BaseScanResultsScreen::BaseScanResultsScreen(Spec spec, std::weak_ptr<ScanResultsPhase> phase)
    : BaseDuplicatesDetectionScreen(std::move(spec)), phase_(std::move(phase)) {}

std::shared_ptr<BaseDuplicatesDetectionPhase> BaseScanResultsScreen::basePhase() const { return phase(); }

FilteringCriterionBoxPtr BaseScanResultsScreen::filteringCriterion() const {
    const auto owner = phase();
    // Null means either that the phase is gone or that it has no criterion, so callers test the
    // box before using it.
    return owner ? owner->filteringCriterion() : nullptr;
}

void BaseScanResultsScreen::setFilteringCriterion(FilteringCriterionBoxPtr box) {
    // With no phase there is nowhere to keep the criterion, and the new value is dropped silently.
    if (const auto owner = phase()) owner->setFilteringCriterion(std::move(box));
}

std::vector<ScanResultsFilter> BaseScanResultsScreen::availableScanResultsFilters() const {
    const auto owner = phase();
    return owner ? owner->availableScanResultsFilters() : std::vector<ScanResultsFilter>{};
}

RouterValidationResult BaseScanResultsScreen::validationOfStartClean() const {
    const auto owner = phase();
    // The null test has to come first: the short circuit keeps the count from being read through a
    // missing phase, and a missing phase then means disabled.
    return enabledWhenScreenAllows(owner && owner->numberOfSelectedDuplicates() != 0);
}

RouterValidationResult BaseScanResultsScreen::validationOfRescan() const { return enabledWhenScreenAllows(scanResultsModel()->canRescan()); }

RouterValidationResult BaseScanResultsScreen::validationOfViewLayoutSwitch() const {
    const auto owner = phase();
    // Hidden and disabled mean different things here. Outside detailed results the switch has no
    // place at all, so it is hidden; within them it stays visible and is only disabled when there
    // is no criterion or the criterion does not allow the grid.
    if (!owner || !owner->detailed()) return RouterValidationResult::hidden;
    const auto criterion = owner->filteringCriterion();
    return enabledWhenScreenAllows(criterion && criterion->isGridModeAllowed());
}

RouterValidationResult BaseScanResultsScreen::validationOfExportSelectedDuplicates() const {
    const auto owner = phase();
    return enabledWhenScreenAllows(owner && owner->canExportSelectedDuplicates());
}

RouterValidationResult BaseScanResultsScreen::validationOfExportEquivalencesJSON() const {
    // Tested before the phase, so without developer mode the action is hidden whatever the phase
    // could export. With it, the action is at least visible, though possibly disabled.
    if (!developerMode()) return RouterValidationResult::hidden;
    const auto owner = phase();
    return enabledWhenScreenAllows(owner && owner->canExportEquivalencesJSON());
}

RouterValidationResult BaseScanResultsScreen::validationAddToIgnoreListWithDuplicateViewModels(const DuplicateViewModels& duplicates,
                                                                                               Router&) const {
    return enabledWhenScreenAllows(scanResultsModel()->validationAddToIgnoreList(duplicates));
}

const kv::PropertyTable& BaseScanResultsScreen::table() {
    using S = BaseScanResultsScreen;
    // Built once, on the first call, and shared by all instances from then on; initialisation of a
    // function-local static is thread safe. Each dependent entry lists the key paths its getter
    // reads, so a getter that starts to consult another property needs that path added here, or
    // observers would not learn of the change. The JSON export, for example, lists developerMode
    // as well as the phase's own answer.
    static const auto t =
        kv::PropertyTableBuilder<S>(&BaseDuplicatesDetectionScreen::table(), kRuntimeName)
            .computed<FilteringCriterionBoxPtr>(
                "filteringCriterion", [](const S& s) { return s.filteringCriterion(); },
                [](S& s, FilteringCriterionBoxPtr box) { s.setFilteringCriterion(std::move(box)); })
            .computed<std::vector<ScanResultsFilter>>("availableScanResultsFilters", [](const S& s) { return s.availableScanResultsFilters(); })
            .dependent("availableScanResultsFilters", {"phase.availableScanResultsFilters"})
            .dependent("filteringCriterion", {"phase.filteringCriterion"})
            .dependent("validationOfStartClean", {"phase.numberOfSelectedDuplicates"})
            .dependent("validationOfExportSelectedDuplicates", {"phase.canExportSelectedDuplicates"})
            .dependent("validationOfExportEquivalencesJSON", {"developerMode", "phase.canExportEquivalencesJSON"})
            .dependent("validationOfRescan", {"scanResultsModel.canRescan"})
            .dependent("validationOfViewLayoutSwitch", {"phase.detailed", "phase.filteringCriterion"})
            .build();
    return t;
}

const kv::PropertyTable& NoDuplicatesFoundScreen::table() {
    // Adds no properties of its own; the table exists so that the class has its own runtime name
    // while its properties come from the base table.
    static const auto t = kv::PropertyTableBuilder<NoDuplicatesFoundScreen>(&BaseScanResultsScreen::table(), kRuntimeName).build();
    return t;
}

std::int64_t BriefScanResultsScreen::numberOfModifiedSelectionDuplicates() const {
    const auto owner = phase();
    // Zero also stands for a missing phase, so it cannot be told apart from an unmodified
    // selection.
    return owner ? owner->stat().modifiedSelectionCount() : 0;
}

const kv::PropertyTable& BriefScanResultsScreen::table() {
    using S = BriefScanResultsScreen;
    // The getter takes the number from the phase's stat, but the dependency names a property of
    // the phase itself. The phase has to announce that key whenever the count in its stat changes.
    static const auto t = kv::PropertyTableBuilder<S>(&BaseScanResultsScreen::table(), kRuntimeName)
                              .computed<std::int64_t>("numberOfModifiedSelectionDuplicates",
                                                      [](const S& s) { return s.numberOfModifiedSelectionDuplicates(); })
                              .dependent("numberOfModifiedSelectionDuplicates", {"phase.numberOfModifiedSelectionDuplicates"})
                              .build();
    return t;
}

// --- the detailed screen: what it reads through

void DetailedScanResultsScreen::setFilteringCriterion(FilteringCriterionBoxPtr box) {
    // The base call must come first: the tip update reads the criterion back from the phase, and
    // in the other order it would judge the filter the user has just left.
    BaseScanResultsScreen::setFilteringCriterion(std::move(box));
    similarsTipUpdateShownState();
}

std::vector<OrderingCriterionBoxPtr> DetailedScanResultsScreen::orderingCriteria() const {
    const auto owner = phase();
    return owner ? owner->orderingCriteria() : std::vector<OrderingCriterionBoxPtr>{};
}

OrderingCriterionBoxPtr DetailedScanResultsScreen::orderingCriterion() const {
    const auto owner = phase();
    return owner ? owner->orderingCriterion() : nullptr;
}

bool DetailedScanResultsScreen::ascending() const {
    const auto owner = phase();
    return owner && owner->ascending();
}

DetailedScanResultsScreen::TreeNodes DetailedScanResultsScreen::treeNodes() const {
    const auto owner = phase();
    return owner ? owner->treeNodes() : TreeNodes{};
}

std::string DetailedScanResultsScreen::filteringString() const {
    const auto owner = phase();
    return owner ? owner->filteringString() : std::string();
}

void DetailedScanResultsScreen::setFilteringString(std::string filteringString) {
    if (const auto owner = phase()) owner->setFilteringString(std::move(filteringString));
}

bool DetailedScanResultsScreen::gridMode() const {
    const auto owner = phase();
    // A missing phase reads as list mode, so the expansion validation, which asks this method,
    // then reports enabled.
    return owner && owner->gridMode();
}

void DetailedScanResultsScreen::setGridMode(bool gridMode) {
    if (const auto owner = phase()) owner->setGridMode(gridMode);
}

std::shared_ptr<MixedPreferences> DetailedScanResultsScreen::mixedPreferences() const {
    const auto& locator = spec().servicesLocator;
    // The locator may be missing, in which case there are no preferences either. The callers in
    // this class therefore test the result, fall back to a default when reading and skip the write
    // when storing.
    return locator ? locator->mixedPreferences() : nullptr;
}

bool DetailedScanResultsScreen::userSeenDifferencesTip() const {
    const auto preferences = mixedPreferences();
    // Without preferences the tip counts as not yet seen.
    return preferences && preferences->userSeenDifferencesTip();
}

void DetailedScanResultsScreen::setUserSeenDifferencesTip(bool seen) {
    if (const auto preferences = mixedPreferences()) preferences->set_userSeenDifferencesTip(seen);
}

QSizeF DetailedScanResultsScreen::detailedScanResultsWindowSize() const {
    const auto preferences = mixedPreferences();
    // A size of 0 by 0 tells the caller that no stored size could be read, and it should not be
    // taken as a real window size.
    return preferences ? preferences->detailedScanResultsWindowSize() : QSizeF(0, 0);
}

void DetailedScanResultsScreen::setDetailedScanResultsWindowSize(const QSizeF& size) {
    const auto preferences = mixedPreferences();
    if (!preferences) return;
    // This write names its preference by a string key, while the getter above uses the typed
    // accessor, so the two must be kept in step when the preference is renamed. A refused write is
    // treated as a programming error and asserts instead of being reported to the caller.
    if (auto stored = preferences->setValueForKey("detailedScanResultsWindowSize", size); !stored.ok()) TZAssertUnreachable();
}

std::vector<SmartSelectionRuleInfoPtr> DetailedScanResultsScreen::smartSelectionRuleInfos() const {
    const auto rules = scanResultsModel()->autoselectionRules();
    return rules ? rules->smartSelectionRuleInfos() : std::vector<SmartSelectionRuleInfoPtr>{};
}

bool DetailedScanResultsScreen::allowsReviewingCleanResults() const {
    const auto owner = phase();
    // The conditional produces a temporary, and binding it to a const reference extends its life
    // to the end of the method.
    const auto& presenters = owner ? owner->state() : nullptr;
    // Having reached the clean results is checked before the clean results model is touched, so
    // its counts are read only once that stage exists.
    if (!presenters || !presenters->reachedCleanResults()) return false;
    const auto& cleanResults = cleanResultsModel();
    // Failures count as much as successes, since both are worth reviewing: 0 cleaned and 2 failed
    // gives 2, so the results can be reviewed, while 0 and 0 leaves nothing to show.
    return cleanResults->numberOfSuccessfulyCleanedDuplicates() + cleanResults->numberOfFailedToCleanDuplicates() > 0;
}

// --- the similars tip

bool DetailedScanResultsScreen::isSimilarsTipDue() const {
    const auto criterion = filteringCriterion();
    // The tip needs something on screen to refer to, so an empty list rules it out before the
    // criterion is asked.
    if (isEmpty() || !criterion || !criterion->shouldShowTipForSimilars()) return false;
    const auto preferences = mixedPreferences();
    // Missing preferences count as "not shown yet", so the tip is due whenever the screen and its
    // criterion call for it.
    return !preferences || !preferences->didShowSimilarsTipForTheFirstTime();
}

void DetailedScanResultsScreen::similarsTipUpdateShownState() {
    // Brings the tip in line with the current state and can be called at any time. Due and not
    // shown opens it, not due and shown takes it down, and the two remaining combinations change
    // nothing.
    if (isSimilarsTipDue()) {
        // The window already shows it: a second request would stack a second tip.
        if (!similarsTipShown_) showSimilarsTip();
        return;
    }
    if (!similarsTipShown_) return;
    // The request is cancelled before the router hides the tip, so that hiding does not meet a
    // pending request whose completion would record the tip as seen. This path writes no
    // preference itself: a user who moves to another filter before closing the tip can meet it
    // again on returning.
    similarsTipRequest_.cancel();
    router()->hideSimilarsTip();
    setSimilarsTipShown(false);
}

void DetailedScanResultsScreen::showSimilarsTip() {
    // A tip nobody shows must not hold cleaning back, so the flag waits for a listener to keep the
    // request, and falls when the request is dropped unshown.
    auto completion = similarsTipRequest_.start([this] { similarsTipDidClose(); }, [this] {
        // The flag is still false if the request is dropped before any listener kept it, and the
        // test avoids announcing a change that did not happen.
        if (similarsTipShown_) setSimilarsTipShown(false);
    });
    router()->showSimilarsTip(completion);
    // Gives up the local copy, leaving only those kept by listeners. Without this line the copy
    // held here would keep the request pending by itself, and the flag would rise, disabling
    // cleaning and search, even when nobody shows the tip.
    completion = nullptr;
    if (similarsTipRequest_.isPending()) setSimilarsTipShown(true);
}

void DetailedScanResultsScreen::similarsTipDidClose() {
    // Lowering the flag makes cleaning, search and view mode switching available again, subject to
    // their other conditions. Storing the preference afterwards is what stops isSimilarsTipDue
    // from asking for the tip again.
    if (similarsTipShown_) setSimilarsTipShown(false);
    if (const auto preferences = mixedPreferences()) preferences->set_didShowSimilarsTipForTheFirstTime(true);
}

// --- hooks

void DetailedScanResultsScreen::suppressScrollingOfPresentation() { setScrollingAllowedCounter(scrollingAllowedCounter_ + 1); }

void DetailedScanResultsScreen::unsuppressScrollingOfPresentation() {
    // A release without its suppression would forbid scrolling until some later suppression ended.
    if (scrollingAllowedCounter_ == 0) return;
    // Suppressions nest. Two of them take the counter from 0 to 2, and one release leaves 1, so
    // every caller has to release exactly what it suppressed.
    setScrollingAllowedCounter(scrollingAllowedCounter_ - 1);
}

void DetailedScanResultsScreen::didActivate() {
    // The list, criterion or preferences may have changed while the screen was inactive, so the
    // tip is judged afresh on each activation.
    similarsTipUpdateShownState();
    setShowsScanResultsToolbarItems(true);
}

// Only the toolbar items are withdrawn. A shown tip and its request are left alone here and are
// looked at again on the next activation.
void DetailedScanResultsScreen::willResignActive() { setShowsScanResultsToolbarItems(false); }

void DetailedScanResultsScreen::trackFilter(const std::string& name) const {
    const auto& sender = spec().analyticsSender;
    // Tracking is optional: without a sender or a context the switch simply goes unrecorded.
    if (const auto context = sender ? sender->context() : nullptr) context->switchScreen(name, false);
}

// --- validations

SelectionStrategies DetailedScanResultsScreen::validReselectionStrategies() const {
    const auto owner = phase();
    // Reselecting is offered only when there is nothing to deselect. As long as the phase can
    // deselect, the list is empty, which is also the answer without a phase or a filtering
    // context.
    if (!owner || owner->canDeselectAllDuplicates()) return {};
    const auto context = owner->filteringContext();
    return context ? context->availableSelectionStrategies() : SelectionStrategies{};
}

RouterValidationResult DetailedScanResultsScreen::validationOfShowBriefScanResults() const {
    // Mirrors the clean results validation below: both ask the same question and answer it in
    // opposite ways, so exactly one of the two actions is offered at a time.
    return allowsReviewingCleanResults() ? RouterValidationResult::hidden : RouterValidationResult::enabled;
}

RouterValidationResult DetailedScanResultsScreen::validationOfShowCleanResults() const {
    return allowsReviewingCleanResults() ? RouterValidationResult::enabled : RouterValidationResult::hidden;
}

RouterValidationResult DetailedScanResultsScreen::validationOfStartClean() const {
    // Stricter than the base version: an open tip blocks cleaning even when duplicates are
    // selected.
    if (similarsTipShown_) return RouterValidationResult::disabled;
    const auto owner = phase();
    // A selection alone is not enough. With 5 duplicates selected but isEmpty true, cleaning stays
    // disabled.
    return enabledWhenScreenAllows(owner && owner->numberOfSelectedDuplicates() != 0 && !isEmpty());
}

RouterValidationResult DetailedScanResultsScreen::validationOfViewModeSwitch() const {
    const auto owner = phase();
    return enabledWhenScreenAllows(owner && owner->canSwitchViewMode() && !similarsTipShown_);
}

RouterValidationResult DetailedScanResultsScreen::validationOfGoToExactDuplicates() const {
    // Without a phase the filter list is empty, so this and the two go-to validations below report
    // disabled.
    return goToValidation(availableScanResultsFilters(), kExactDuplicateCategories);
}

RouterValidationResult DetailedScanResultsScreen::validationOfGoToSimilarFiles() const {
    return goToValidation(availableScanResultsFilters(), kSimilarFileCategories);
}

RouterValidationResult DetailedScanResultsScreen::validationOfGoToSelectedFiles() const {
    return goToValidation(availableScanResultsFilters(), kSelectedFileCategories);
}

RouterValidationResult DetailedScanResultsScreen::validationOfDeselectAll() const {
    const auto owner = phase();
    return enabledWhenScreenAllows(owner && owner->canDeselectAllDuplicates());
}

RouterValidationResult DetailedScanResultsScreen::validationOfAllEquivalencesExpansion() const {
    // Expanding and collapsing groups is offered in list mode only, so in the grid the action is
    // hidden instead of disabled.
    return gridMode() ? RouterValidationResult::hidden : RouterValidationResult::enabled;
}

RouterValidationResult DetailedScanResultsScreen::validationOfSearch() const {
    return similarsTipShown_ ? RouterValidationResult::disabled : RouterValidationResult::enabled;
}

const kv::PropertyTable& DetailedScanResultsScreen::table() {
    using S = DetailedScanResultsScreen;
    // Entries with a second lambda can be written through the table, the others only read.
    // Dependencies may name other entries and so form chains: phase.treeNodes changes treeNodes,
    // which changes isEmpty, which changes validationOfStartClean. That validation is declared
    // again here because this class also reads the tip flag and isEmpty, which the base entry does
    // not list. In the same way both show-results validations follow allowsReviewingCleanResults
    // and need not repeat its three paths.
    static const auto t =
        kv::PropertyTableBuilder<S>(&BaseScanResultsScreen::table(), kRuntimeName)
            .computed<std::vector<OrderingCriterionBoxPtr>>("orderingCriteria", [](const S& s) { return s.orderingCriteria(); })
            .computed<OrderingCriterionBoxPtr>("orderingCriterion", [](const S& s) { return s.orderingCriterion(); })
            .computed<bool>("ascending", [](const S& s) { return s.ascending(); })
            .computed<TreeNodes>("treeNodes", [](const S& s) { return s.treeNodes(); })
            .computed<std::string>(
                "filteringString", [](const S& s) { return s.filteringString(); },
                [](S& s, std::string text) { s.setFilteringString(std::move(text)); })
            .computed<bool>(
                "gridMode", [](const S& s) { return s.gridMode(); }, [](S& s, bool grid) { s.setGridMode(grid); })
            .computed<bool>(
                "userSeenDifferencesTip", [](const S& s) { return s.userSeenDifferencesTip(); },
                [](S& s, bool seen) { s.setUserSeenDifferencesTip(seen); })
            .computed<QSizeF>(
                "detailedScanResultsWindowSize", [](const S& s) { return s.detailedScanResultsWindowSize(); },
                [](S& s, QSizeF size) { s.setDetailedScanResultsWindowSize(size); })
            .computed<std::vector<SmartSelectionRuleInfoPtr>>("smartSelectionRuleInfos", [](const S& s) { return s.smartSelectionRuleInfos(); })
            .computed<bool>("isEmpty", [](const S& s) { return s.isEmpty(); })
            .computed<bool>("allowsReviewingCleanResults", [](const S& s) { return s.allowsReviewingCleanResults(); })
            .computed<bool>("similarsTipShown", [](const S& s) { return s.similarsTipShown(); })
            .computed<std::int64_t>("scrollingAllowedCounter", [](const S& s) { return s.scrollingAllowedCounter(); })
            .computed<bool>("isScrollingAllowed", [](const S& s) { return s.isScrollingAllowed(); })
            .computed<bool>("showsScanResultsToolbarItems", [](const S& s) { return s.showsScanResultsToolbarItems(); })
            .dependent("orderingCriteria", {"phase.orderingCriteria"})
            .dependent("orderingCriterion", {"phase.orderingCriterion"})
            .dependent("ascending", {"phase.ascending"})
            .dependent("filteringString", {"phase.filteringString"})
            .dependent("treeNodes", {"phase.treeNodes"})
            .dependent("validationOfStartClean", {"phase.numberOfSelectedDuplicates", "similarsTipShown", "isEmpty"})
            .dependent("gridMode", {"phase.gridMode"})
            .dependent("validationOfViewModeSwitch", {"phase.canSwitchViewMode", "similarsTipShown"})
            .dependent("smartSelectionRuleInfos", {"scanResultsModel.autoselectionRules.smartSelectionRuleInfos"})
            .dependent("validReselectionStrategies", {"phase.filteringContext.availableSelectionStrategies", "phase.canDeselectAllDuplicates"})
            .dependent("validationOfSearch", {"similarsTipShown"})
            .dependent("isScrollingAllowed", {"scrollingAllowedCounter"})
            .dependent("validationOfDeselectAll", {"phase.canDeselectAllDuplicates"})
            .dependent("validationOfGoToSimilarFiles", {"phase.availableScanResultsFilters"})
            .dependent("validationOfGoToExactDuplicates", {"phase.availableScanResultsFilters"})
            .dependent("validationOfGoToSelectedFiles", {"phase.availableScanResultsFilters"})
            .dependent("validationOfAllEquivalencesExpansion", {"gridMode"})
            .dependent("allowsReviewingCleanResults", {"phase.cleanResultsModel.numberOfSuccessfulyCleanedDuplicates",
                                                       "phase.cleanResultsModel.numberOfFailedToCleanDuplicates",
                                                       "phase.state.reachedCleanResults"})
            .dependent("validationOfShowCleanResults", {"allowsReviewingCleanResults"})
            .dependent("validationOfShowBriefScanResults", {"allowsReviewingCleanResults"})
            .dependent("isEmpty", {"treeNodes"})
            .build();
    return t;
}

const kv::PropertyTable& DetailedManualScanResultsScreen::table() {
    // Adds nothing to the detailed table beyond its own runtime name, so new properties common to
    // detailed screens belong in the parent table.
    static const auto t =
        kv::PropertyTableBuilder<DetailedManualScanResultsScreen>(&DetailedScanResultsScreen::table(), kRuntimeName).build();
    return t;
}

const kv::PropertyTable& DetailedDMReviewScanResultsScreen::table() {
    using S = DetailedDMReviewScanResultsScreen;
    // The back action's validation is published only for this screen. It has no dependent entry,
    // so this table links it to no other property's changes.
    static const auto t = kv::PropertyTableBuilder<S>(&DetailedScanResultsScreen::table(), kRuntimeName)
                              .computed<RouterValidationResult>("validationOfBackAction", [](const S& s) { return s.validationOfBackAction(); })
                              .build();
    return t;
}

}  // namespace quorin
