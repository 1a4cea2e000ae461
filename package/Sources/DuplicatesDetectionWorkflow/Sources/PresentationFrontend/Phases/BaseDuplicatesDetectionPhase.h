#pragma once
// The base of every phase of the detection window (loading, location selection, scanning progress,
// scan results, cleaning progress, clean results). A phase reads the presentation model and the
// services, publishes key-value properties the window binds to, owns its screens and answers the
// frontend's activation calls: on a switch the old phase's willResignActive(), the new phase's
// willActivate(), the switch, then the old phase's didResignActive(); none when the phase stays.
//
// Main thread only: every handler of a phase runs on the main executor, bound to the phase's
// release pool, so a phase that goes away drops what is still pending. Key-value keys:
// "presentationModel", "router", "servicesLocator", "duplicatesDetectionSession", "inputModel",
// "scanResultsModel", "cleanResultsModel", "scanLocations", "developerMode", "state",
// "entityViewModelsFactory", "screens", "currentScreen"; extensible by class name
// (kv::PropertyTableExtensions) under kRuntimeName and each concrete phase's own.

#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/DuplicatesDetectionWorkflowAccessibility.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/PresentationModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "base/Sources/TZReceptionist.h"
#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/ReleasePool.h"

namespace quorin {

class AnalyticsSender;
class BaseDuplicatesDetectionPhase;
class BaseDuplicatesDetectionScreen;
class DuplicatesDetectionRouter;

// The presentation frontend, as its phases see it.
class QNBaseDuplicatesDetectionPhaseDelegate {
public:
    virtual ~QNBaseDuplicatesDetectionPhaseDelegate() = default;
    // Shows `error` on behalf of `phase`.
    virtual void presentError(const Error& error, BaseDuplicatesDetectionPhase& phase) = 0;
};

// Owned through a shared_ptr (its screens refer back to it weakly).
class BaseDuplicatesDetectionPhase : public kv::Object,
                                     public LoggingObject,
                                     public std::enable_shared_from_this<BaseDuplicatesDetectionPhase> {
public:
    static constexpr const char* kRuntimeName = "QNBaseDuplicatesDetectionPhase";
    static constexpr const char* kScanLocationsKey = "scanLocations";
    static constexpr const char* kDeveloperModeKey = "developerMode";
    static constexpr const char* kStateKey = "state";
    static constexpr const char* kEntityViewModelsFactoryKey = "entityViewModelsFactory";
    static constexpr const char* kCurrentScreenKey = "currentScreen";

    // What phases and their screens are made with; a phase copies it into each of its screens.
    struct Spec {
        PresentationModelPtr presentationModel;
        std::shared_ptr<DuplicatesDetectionRouter> router;
        std::shared_ptr<AnalyticsSender> analyticsSender;
        std::shared_ptr<QNDuplicatesDetectionWorkflowServicesLocator> servicesLocator;
    };
    using Delegate = QNBaseDuplicatesDetectionPhaseDelegate;
    using ScreenPtr = std::shared_ptr<BaseDuplicatesDetectionScreen>;
    using Accessibility = DuplicatesDetectionWorkflowModule::Accessibility;

    // The delegate (the frontend) is not owned: it outlives its phases.
    BaseDuplicatesDetectionPhase(Spec spec, Delegate& delegate);
    // Stops every observation of the receptionist before anything else goes.
    ~BaseDuplicatesDetectionPhase() override;
    BaseDuplicatesDetectionPhase(const BaseDuplicatesDetectionPhase&) = delete;
    BaseDuplicatesDetectionPhase& operator=(const BaseDuplicatesDetectionPhase&) = delete;

    const Spec& spec() const { return spec_; }
    Delegate& delegate() const { return delegate_; }
    const std::shared_ptr<AnalyticsSender>& analyticsSender() const { return analyticsSender_; }
    const std::shared_ptr<QNDuplicatesDetectionWorkflowServicesLocator>& servicesLocator() const { return servicesLocator_; }
    TZReceptionist& receptionist() { return receptionist_; }

    const PresentationModelPtr& presentationModel() const { return spec_.presentationModel; }
    const std::shared_ptr<DuplicatesDetectionRouter>& router() const { return spec_.router; }
    PresentationModel::SessionPtr duplicatesDetectionSession() const;
    // The presentation model's sub-models; a missing one stops the program.
    const std::shared_ptr<InputModel>& inputModel() const;
    const std::shared_ptr<ScanResultsModel>& scanResultsModel() const;
    const std::shared_ptr<CleanResultsModel>& cleanResultsModel() const;
    std::vector<QNScanLocationViewModelPtr> scanLocations() const;
    std::shared_ptr<QNStatistician> statistician() const;
    std::shared_ptr<SharingService> sharingService() const;
    std::shared_ptr<SoundEngine> soundEngine() const;
    bool developerMode() const;

    const PresentersStatePtr& state() const { return state_; }
    virtual void setState(PresentersStatePtr state);
    const EntityViewModelsFactoryPtr& entityViewModelsFactory() const { return entityViewModelsFactory_; }
    virtual void setEntityViewModelsFactory(EntityViewModelsFactoryPtr factory);

    // The main executor, bound to the phase's release pool: the phase's futures complete here.
    dispatch::ExecutionContext executor() const;
    const dispatch::ReleasePool& releasePool() const { return releasePool_; }
    dispatch::ReleasePool& releasePool() { return releasePool_; }
    // This phase as its concrete class, for the back-references of its screens.
    template <typename Phase>
    std::weak_ptr<Phase> weakSelf() const {
        return std::static_pointer_cast<Phase>(std::const_pointer_cast<BaseDuplicatesDetectionPhase>(shared_from_this()));
    }
    std::string logAuthor() const override { return kRuntimeName; }

    // Every screen of the phase, and the one it wants shown now (the frontend follows it).
    virtual std::vector<ScreenPtr> screens() const = 0;
    virtual ScreenPtr currentScreen() const = 0;
    virtual const Accessibility::BasePhase& baseAccessibility() const = 0;

    // --- activation hooks and work of the phase, empty here
    virtual void willActivate() {}
    virtual void willResignActive() {}
    virtual void didResignActive() {}
    // Stops the phase's running work.
    virtual void stop() {}
    // Derives the phase's content again from its models.
    virtual void reload() {}

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    dispatch::ReleasePool releasePool_;
    TZReceptionist receptionist_;
    const Spec spec_;
    Delegate& delegate_;
    const std::shared_ptr<AnalyticsSender> analyticsSender_;
    const std::shared_ptr<QNDuplicatesDetectionWorkflowServicesLocator> servicesLocator_;
    PresentersStatePtr state_;
    EntityViewModelsFactoryPtr entityViewModelsFactory_;
};

using BaseDuplicatesDetectionPhasePtr = std::shared_ptr<BaseDuplicatesDetectionPhase>;

}  // namespace quorin
