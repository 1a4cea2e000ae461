#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsScreens.h"

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsModel.h"

namespace quorin {

namespace {

RouterValidationResult enabledWhenScreenAllows(bool allowed) {
    return allowed ? RouterValidationResult::enabled : RouterValidationResult::disabled;
}

}  // namespace

BaseScanResultsScreen::BaseScanResultsScreen(Spec spec, std::weak_ptr<ScanResultsPhase> phase)
    : BaseDuplicatesDetectionScreen(std::move(spec)), phase_(std::move(phase)) {}

std::shared_ptr<BaseDuplicatesDetectionPhase> BaseScanResultsScreen::basePhase() const { return phase(); }

FilteringCriterionBoxPtr BaseScanResultsScreen::filteringCriterion() const {
    const auto owner = phase();
    return owner ? owner->filteringCriterion() : nullptr;
}

void BaseScanResultsScreen::setFilteringCriterion(FilteringCriterionBoxPtr box) {
    if (const auto owner = phase()) owner->setFilteringCriterion(std::move(box));
}

std::vector<ScanResultsFilter> BaseScanResultsScreen::availableScanResultsFilters() const {
    const auto owner = phase();
    return owner ? owner->availableScanResultsFilters() : std::vector<ScanResultsFilter>{};
}

RouterValidationResult BaseScanResultsScreen::validationOfStartClean() const {
    const auto owner = phase();
    return enabledWhenScreenAllows(owner && owner->stat().selectedCount() != 0);
}

RouterValidationResult BaseScanResultsScreen::validationOfRescan() const { return enabledWhenScreenAllows(scanResultsModel()->canRescan()); }

RouterValidationResult BaseScanResultsScreen::validationOfViewLayoutSwitch() const {
    const auto owner = phase();
    if (!owner || !owner->detailed()) return RouterValidationResult::hidden;
    const auto criterion = owner->filteringCriterion();
    return enabledWhenScreenAllows(criterion && criterion->isGridModeAllowed());
}

RouterValidationResult BaseScanResultsScreen::validationOfExportSelectedDuplicates() const {
    const auto owner = phase();
    return enabledWhenScreenAllows(owner && owner->stat().selectedCount() > 0);
}

RouterValidationResult BaseScanResultsScreen::validationOfExportEquivalencesJSON() const {
    if (!developerMode()) return RouterValidationResult::hidden;
    const auto owner = phase();
    return enabledWhenScreenAllows(owner && owner->stat().existingCount() > 0);
}

RouterValidationResult BaseScanResultsScreen::validationAddToIgnoreListWithDuplicateViewModels(const DuplicateViewModels& duplicates,
                                                                                               Router&) const {
    return enabledWhenScreenAllows(scanResultsModel()->validationAddToIgnoreList(duplicates));
}

const kv::PropertyTable& BaseScanResultsScreen::table() {
    using S = BaseScanResultsScreen;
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
    static const auto t = kv::PropertyTableBuilder<NoDuplicatesFoundScreen>(&BaseScanResultsScreen::table(), kRuntimeName).build();
    return t;
}

std::int64_t BriefScanResultsScreen::numberOfModifiedSelectionDuplicates() const {
    const auto owner = phase();
    return owner ? owner->stat().modifiedSelectionCount() : 0;
}

const kv::PropertyTable& BriefScanResultsScreen::table() {
    using S = BriefScanResultsScreen;
    static const auto t = kv::PropertyTableBuilder<S>(&BaseScanResultsScreen::table(), kRuntimeName)
                              .computed<std::int64_t>("numberOfModifiedSelectionDuplicates",
                                                      [](const S& s) { return s.numberOfModifiedSelectionDuplicates(); })
                              .dependent("numberOfModifiedSelectionDuplicates", {"phase.numberOfModifiedSelectionDuplicates"})
                              .build();
    return t;
}

void DetailedScanResultsScreen::suppressScrollingOfPresentation() { setScrollingAllowedCounter(scrollingAllowedCounter_ + 1); }

void DetailedScanResultsScreen::unsuppressScrollingOfPresentation() { setScrollingAllowedCounter(scrollingAllowedCounter_ - 1); }

void DetailedScanResultsScreen::didActivate() { setShowsScanResultsToolbarItems(true); }

void DetailedScanResultsScreen::willResignActive() { setShowsScanResultsToolbarItems(false); }

const kv::PropertyTable& DetailedScanResultsScreen::table() {
    using S = DetailedScanResultsScreen;
    static const auto t = kv::PropertyTableBuilder<S>(&BaseScanResultsScreen::table(), kRuntimeName)
                              .computed<bool>(
                                  "similarsTipShown", [](const S& s) { return s.similarsTipShown(); },
                                  [](S& s, bool shown) { s.setSimilarsTipShown(shown); })
                              .computed<std::int64_t>("scrollingAllowedCounter", [](const S& s) { return s.scrollingAllowedCounter(); })
                              .computed<bool>("isScrollingAllowed", [](const S& s) { return s.isScrollingAllowed(); })
                              .computed<bool>("showsScanResultsToolbarItems", [](const S& s) { return s.showsScanResultsToolbarItems(); })
                              .dependent("isScrollingAllowed", {"scrollingAllowedCounter"})
                              .build();
    return t;
}

const kv::PropertyTable& DetailedManualScanResultsScreen::table() {
    static const auto t =
        kv::PropertyTableBuilder<DetailedManualScanResultsScreen>(&DetailedScanResultsScreen::table(), kRuntimeName).build();
    return t;
}

const kv::PropertyTable& DetailedDMReviewScanResultsScreen::table() {
    using S = DetailedDMReviewScanResultsScreen;
    static const auto t = kv::PropertyTableBuilder<S>(&DetailedScanResultsScreen::table(), kRuntimeName)
                              .computed<RouterValidationResult>("validationOfBackAction", [](const S& s) { return s.validationOfBackAction(); })
                              .build();
    return t;
}

}  // namespace quorin
