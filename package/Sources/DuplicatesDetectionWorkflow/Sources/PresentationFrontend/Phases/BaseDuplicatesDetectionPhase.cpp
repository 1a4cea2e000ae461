/*
 * Holds what the phases have in common: access to the presentation model, its sub-models and the
 * services, and two settable properties, the state and the view models' factory. The getters for
 * sub-models and services ask the presentation model or the locator anew, so a replacement there
 * is seen at the next call. The property table offers the getters by key and names the paths some
 * of them depend on. A missing model ends in an assertion, whereas a missing services locator
 * gives null or false.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionPhase.h"

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionScreen.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/CleanResultsModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/InputModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "base/Sources/GCD+Extensions.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

// A sub-model the presentation model must have; a phase cannot work without it.
template <typename Model>
const std::shared_ptr<Model>& requiredPhaseModel(const std::shared_ptr<Model>& model) {
    // Checked at each access, as the constructor tests only the presentation model itself. The
    // reference returned is the one passed in, so the argument has to be a pointer that outlives
    // the call.
    if (!model) TZAssertUnreachable();
    return model;
}

}  // namespace

// `spec` is moved first and the later members read from spec_, not from the emptied parameter;
// spec_ therefore has to be declared ahead of them in the class.
BaseDuplicatesDetectionPhase::BaseDuplicatesDetectionPhase(Spec spec, Delegate& delegate)
    : spec_(std::move(spec)),
      delegate_(delegate),
      analyticsSender_(spec_.analyticsSender),
      servicesLocator_(spec_.servicesLocator) {
    // Checked once here, so the getters below use the presentation model without testing it.
    if (!spec_.presentationModel) TZAssertUnreachable();
}

// Observations end before this class's members are destroyed. A derived class's members are gone
// before this runs, so an observer that uses them has to be stopped in the derived destructor.
BaseDuplicatesDetectionPhase::~BaseDuplicatesDetectionPhase() { receptionist_.stopAllObservations(); }

PresentationModel::SessionPtr BaseDuplicatesDetectionPhase::duplicatesDetectionSession() const {
    // Passed on unchecked, unlike the sub-models below: a null session reaches the caller as null.
    return presentationModel()->duplicatesDetectionSession();
}

const std::shared_ptr<InputModel>& BaseDuplicatesDetectionPhase::inputModel() const {
    return requiredPhaseModel(presentationModel()->inputModel());
}

const std::shared_ptr<ScanResultsModel>& BaseDuplicatesDetectionPhase::scanResultsModel() const {
    return requiredPhaseModel(presentationModel()->scanResultsModel());
}

const std::shared_ptr<CleanResultsModel>& BaseDuplicatesDetectionPhase::cleanResultsModel() const {
    return requiredPhaseModel(presentationModel()->cleanResultsModel());
}

// Goes through inputModel(), so a missing input model is caught here too. The list is returned by
// value, and later changes in the model do not alter it.
std::vector<QNScanLocationViewModelPtr> BaseDuplicatesDetectionPhase::scanLocations() const { return inputModel()->scanLocations(); }

std::shared_ptr<QNStatistician> BaseDuplicatesDetectionPhase::statistician() const {
    // Without a locator the result is null, so callers have to test it; the same holds for the
    // sharing service and the sound engine.
    return servicesLocator_ ? servicesLocator_->statistician() : nullptr;
}

std::shared_ptr<SharingService> BaseDuplicatesDetectionPhase::sharingService() const {
    return servicesLocator_ ? servicesLocator_->sharingService() : nullptr;
}

std::shared_ptr<SoundEngine> BaseDuplicatesDetectionPhase::soundEngine() const {
    return servicesLocator_ ? servicesLocator_->soundEngine() : nullptr;
}

// No locator counts as developer mode being off.
bool BaseDuplicatesDetectionPhase::developerMode() const { return servicesLocator_ && servicesLocator_->developerMode(); }

// Set through `assign` with its key, so that the change is tied to the property observers know;
// writing state_ directly would bypass that.
void BaseDuplicatesDetectionPhase::setState(PresentersStatePtr state) { assign(kStateKey, state_, std::move(state)); }

void BaseDuplicatesDetectionPhase::setEntityViewModelsFactory(EntityViewModelsFactoryPtr factory) {
    assign(kEntityViewModelsFactoryKey, entityViewModelsFactory_, std::move(factory));
}

dispatch::ExecutionContext BaseDuplicatesDetectionPhase::executor() const {
    // Each call makes a new context, but they all share the main executor and this phase's
    // releasePool_.
    return dispatch::ExecutionContext(dispatch::mainExecutor(), releasePool_);
}

// Reading or writing by key goes through the same methods as a direct call, so the checks and
// `assign` apply either way. Only the state and the view models' factory have a setter here; the
// other entries are read-only.
const kv::PropertyTable& BaseDuplicatesDetectionPhase::table() {
    using P = BaseDuplicatesDetectionPhase;
    // Built on first use and shared by all phases, which works because the lambdas capture nothing
    // and get the phase as an argument. The `dependent` lines tie a computed key to the path its
    // value comes from: a change at "inputModel.scanLocations" counts as a change of
    // kScanLocationsKey. A new computed key whose source can change needs such a line, or its
    // observers would not hear of it.
    static const auto t =
        kv::PropertyTableBuilder<P>(nullptr, kRuntimeName)
            .computed<PresentationModelPtr>("presentationModel", [](const P& p) { return p.presentationModel(); })
            .computed<std::shared_ptr<DuplicatesDetectionRouter>>("router", [](const P& p) { return p.router(); })
            .computed<std::shared_ptr<QNDuplicatesDetectionWorkflowServicesLocator>>("servicesLocator",
                                                                                     [](const P& p) { return p.servicesLocator(); })
            .computed<PresentationModel::SessionPtr>("duplicatesDetectionSession", [](const P& p) { return p.duplicatesDetectionSession(); })
            .computed<std::shared_ptr<InputModel>>("inputModel", [](const P& p) { return p.inputModel(); })
            .computed<std::shared_ptr<ScanResultsModel>>("scanResultsModel", [](const P& p) { return p.scanResultsModel(); })
            .computed<std::shared_ptr<CleanResultsModel>>("cleanResultsModel", [](const P& p) { return p.cleanResultsModel(); })
            .computed<std::vector<QNScanLocationViewModelPtr>>(kScanLocationsKey, [](const P& p) { return p.scanLocations(); })
            .computed<bool>(kDeveloperModeKey, [](const P& p) { return p.developerMode(); })
            .computed<PresentersStatePtr>(
                kStateKey, [](const P& p) { return p.state(); }, [](P& p, PresentersStatePtr state) { p.setState(std::move(state)); })
            .computed<EntityViewModelsFactoryPtr>(
                kEntityViewModelsFactoryKey, [](const P& p) { return p.entityViewModelsFactory(); },
                [](P& p, EntityViewModelsFactoryPtr factory) { p.setEntityViewModelsFactory(std::move(factory)); })
            .computed<std::vector<ScreenPtr>>("screens", [](const P& p) { return p.screens(); })
            .computed<ScreenPtr>(kCurrentScreenKey, [](const P& p) { return p.currentScreen(); })
            .dependent(kScanLocationsKey, {"inputModel.scanLocations"})
            .dependent("duplicatesDetectionSession", {"presentationModel.duplicatesDetectionSession"})
            .dependent(kEntityViewModelsFactoryKey, {"presentationModel.entityViewModelsFactory"})
            .dependent(kDeveloperModeKey, {"servicesLocator.developerMode"})
            .build();
    return t;
}

}  // namespace quorin
