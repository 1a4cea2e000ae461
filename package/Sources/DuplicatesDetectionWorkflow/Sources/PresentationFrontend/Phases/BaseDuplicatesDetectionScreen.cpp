/*
 * Gives the router the fallback answers of a screen and reaches the models through the spec the
 * screen was made with. The model accessors all pass through one helper that refuses a missing
 * model, while the phase is looked up on each use because it may already be gone. The announced
 * validations are stamped out by a macro from the same list the header declares them with, so the
 * two stay in step. The property table at the end publishes these values by name on top of the
 * validator's own table.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionScreen.h"

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/CleanResultsModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/InputModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "base/Sources/GCD+Extensions.h"

namespace quorin {

namespace {

// Returns the very reference it was given, not a copy, so the result stays valid only as long as
// the pointer's holder does.
template <typename Model>
const std::shared_ptr<Model>& requiredScreenModel(const std::shared_ptr<Model>& model) {
    if (!model) TZAssertUnreachable();
    return model;
}

constexpr RouterValidationResult kScreenHidden = RouterValidationResult::hidden;
constexpr RouterValidationResult kScreenDisabled = RouterValidationResult::disabled;

}  // namespace

// The check reads the member, not the parameter, which has been moved from by then. The model
// accessors below dereference the presentation model without testing it, relying on this check.
BaseDuplicatesDetectionScreen::BaseDuplicatesDetectionScreen(Spec spec) : spec_(std::move(spec)) {
    if (!spec_.presentationModel) TZAssertUnreachable();
}

const std::shared_ptr<InputModel>& BaseDuplicatesDetectionScreen::inputModel() const {
    return requiredScreenModel(presentationModel()->inputModel());
}

const std::shared_ptr<ScanResultsModel>& BaseDuplicatesDetectionScreen::scanResultsModel() const {
    return requiredScreenModel(presentationModel()->scanResultsModel());
}

const std::shared_ptr<CleanResultsModel>& BaseDuplicatesDetectionScreen::cleanResultsModel() const {
    return requiredScreenModel(presentationModel()->cleanResultsModel());
}

bool BaseDuplicatesDetectionScreen::developerMode() const {
    // Holding the phase in a local keeps it alive until its flag has been read.
    const auto phase = basePhase();
    return phase && phase->developerMode();
}

RouterValidationResult BaseDuplicatesDetectionScreen::validateRemoveScanLocations(const std::vector<ScanLocationPtr>&, Router&) const {
    return kScreenHidden;
}

std::vector<FileUrl> BaseDuplicatesDetectionScreen::acceptableURLsFromScanLocationURLs(const std::vector<FileUrl>&, bool, Router&) const {
    return {};
}

SelectionStrategies BaseDuplicatesDetectionScreen::validReselectionStrategies() const { return {}; }

std::string BaseDuplicatesDetectionScreen::titleOfStopScanButton() const { return DuplicatesDetectionWorkflowModule::localized("Stop"); }

std::string BaseDuplicatesDetectionScreen::titleOfStopScanMenuItem() const {
    return DuplicatesDetectionWorkflowModule::localized("Stop Scan");
}

// The three go-to actions stay visible but disabled outside the detailed results; everything else
// is hidden.
#define QUORIN_DEFINE_DEFAULT_VALIDATION(name)                                                            \
    RouterValidationResult BaseDuplicatesDetectionScreen::name() const {                                  \
        const std::string_view key = #name;                                                               \
        const bool isGoTo = key == "validationOfGoToExactDuplicates" || key == "validationOfGoToSimilarFiles" || \
                            key == "validationOfGoToSelectedFiles";                                       \
        return isGoTo ? kScreenDisabled : kScreenHidden;                                                  \
    }
// Expands to one definition for each announced name, and each compares its own spelling with the
// three go-to names. Renaming a go-to validation in the list without changing the strings above
// would silently turn its answer from disabled to hidden.
QUORIN_ANNOUNCED_ROUTER_VALIDATIONS(QUORIN_DEFINE_DEFAULT_VALIDATION)
#undef QUORIN_DEFINE_DEFAULT_VALIDATION

RouterValidationResult BaseDuplicatesDetectionScreen::validationOfAllEquivalencesExpansion() const { return kScreenHidden; }

RouterValidationResult BaseDuplicatesDetectionScreen::validationAddToIgnoreListWithDuplicateViewModels(const DuplicateViewModels&,
                                                                                                       Router&) const {
    return kScreenHidden;
}

std::vector<FileUrl> BaseDuplicatesDetectionScreen::acceptableURLsWhileAddingIsEnabled(const std::vector<FileUrl>& urls,
                                                                                      bool allowsUnreadable, Router& router) const {
    // Asks the router, not this screen's own validation. Only `enabled` lets URLs through: a
    // disabled action yields an empty list just as a hidden one does, and the input model is then
    // not consulted.
    if (router.validationOfAddScanLocations() != RouterValidationResult::enabled) return {};
    return inputModel()->acceptableURLs(urls, allowsUnreadable);
}

const kv::PropertyTable& BaseDuplicatesDetectionScreen::table() {
    using S = BaseDuplicatesDetectionScreen;
    // Built once, on first use, and shared by all instances. The validator's table is the parent,
    // so its keys stay reachable here. Reading a sub-model key goes through the checked accessors,
    // so a missing model stops the program here too.
    static const auto t =
        kv::PropertyTableBuilder<S>(&QNDuplicatesDetectionRouterValidator::table(), kRuntimeName)
            .computed<PresentationModelPtr>("presentationModel", [](const S& s) { return s.presentationModel(); })
            .computed<std::shared_ptr<DuplicatesDetectionRouter>>("router", [](const S& s) { return s.router(); })
            .computed<std::shared_ptr<InputModel>>("inputModel", [](const S& s) { return s.inputModel(); })
            .computed<std::shared_ptr<ScanResultsModel>>("scanResultsModel", [](const S& s) { return s.scanResultsModel(); })
            .computed<std::shared_ptr<CleanResultsModel>>("cleanResultsModel", [](const S& s) { return s.cleanResultsModel(); })
            .computed<std::shared_ptr<BaseDuplicatesDetectionPhase>>(kPhaseKey, [](const S& s) { return s.basePhase(); })
            .computed<bool>(kDeveloperModeKey, [](const S& s) { return s.developerMode(); })
            .computed<std::string>("name", [](const S& s) { return s.name(); })
            .dependent(kDeveloperModeKey, {"phase.developerMode"})
            .build();
    return t;
}

}  // namespace quorin
