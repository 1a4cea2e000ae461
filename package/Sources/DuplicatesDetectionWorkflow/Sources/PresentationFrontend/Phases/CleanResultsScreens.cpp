/*
 * Works out the clean-results screens' button answers at the moment they are asked, from the phase
 * and the scan results model, and stores none of them. The phase is held weakly and locked for
 * each question, so a screen that outlives it answers disabled where the phase is needed. The
 * property tables name the key paths behind those answers, which lets observers learn when to ask
 * again.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleanResultsScreens.h"

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleanResultsPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsModel.h"

namespace quorin {

namespace {

RouterValidationResult cleanResultsValidation(bool condition) {
    return condition ? RouterValidationResult::enabled : RouterValidationResult::disabled;
}

}  // namespace

CleanResultsScreen::CleanResultsScreen(Spec spec, std::weak_ptr<CleanResultsPhase> phase)
    : BaseDuplicatesDetectionScreen(std::move(spec)), phase_(std::move(phase)) {}

std::shared_ptr<BaseDuplicatesDetectionPhase> CleanResultsScreen::basePhase() const { return phase(); }

void CleanResultsScreen::didActivate() {
    // One strong reference covers both calls, so the phase cannot go away between the check and
    // the event.
    const auto shown = phase();
    if (shown && shown->hasKQMPromo()) shown->trackPromoEvent(CleanResultsPhase::kKQMPromoCategory, "Promo Shown");
}

RouterValidationResult CleanResultsScreen::validationOfRescan() const {
    return cleanResultsValidation(scanResultsModel()->canRescan());
}

RouterValidationResult CleanResultsScreen::validationOfShowDetailedScanResults() const {
    const auto shown = phase();
    // With 3 copies remaining this is enabled; with 0, or once the phase is gone, it is disabled.
    return cleanResultsValidation(shown && shown->numberOfRemainingDuplicates() > 0);
}

RouterValidationResult CleanResultsScreen::validationOfPutBackAll() const {
    const auto shown = phase();
    return cleanResultsValidation(shown && !shown->availableToPutBackDuplicates().empty());
}

const kv::PropertyTable& CleanResultsScreen::table() {
    // These paths must match what the validation methods read: an answer given a new input needs
    // its path here too, or observers keep the old answer.
    static const auto t = kv::PropertyTableBuilder<CleanResultsScreen>(&BaseDuplicatesDetectionScreen::table(), kRuntimeName)
                              .dependent("validationOfRescan", {"scanResultsModel.canRescan"})
                              .dependent("validationOfShowDetailedScanResults", {"phase.numberOfRemainingDuplicates"})
                              .dependent("validationOfPutBackAll", {"phase.availableToPutBackDuplicates"})
                              .build();
    return t;
}

const kv::PropertyTable& DetailedManualCleanResultsScreen::table() {
    static const auto t =
        kv::PropertyTableBuilder<DetailedManualCleanResultsScreen>(&CleanResultsScreen::table(), kRuntimeName).build();
    return t;
}

const kv::PropertyTable& DetailedDMReviewCleanResultsScreen::table() {
    static const auto t =
        kv::PropertyTableBuilder<DetailedDMReviewCleanResultsScreen>(&CleanResultsScreen::table(), kRuntimeName).build();
    return t;
}

}  // namespace quorin
