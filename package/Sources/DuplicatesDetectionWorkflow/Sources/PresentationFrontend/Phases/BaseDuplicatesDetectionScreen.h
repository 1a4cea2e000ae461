#pragma once
// The base of every screen of the detection window: one state of a phase, the thing the window
// presents, and the validator the detection router asks before each user action. Its answers are
// the defaults: everything hidden (0) but the three go-to actions, shown disabled (1); "Stop" and
// "Stop Scan" as titles; no acceptable URL and no reselection strategy. A concrete screen overrides
// only what it offers.
//
// A phase makes its screens with a copy of its spec; a screen refers to its phase without keeping
// it alive. Main thread only. Key-value keys: those of the router validator, "presentationModel",
// "router", "inputModel", "scanResultsModel", "cleanResultsModel", "phase", "developerMode"
// (following "phase.developerMode") and "name"; extensible by class name under kRuntimeName and
// each concrete screen's own.

#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/QNDuplicatesDetectionRouterValidator.h"

namespace quorin {

class BaseDuplicatesDetectionScreen : public QNDuplicatesDetectionRouterValidator {
public:
    static constexpr const char* kRuntimeName = "QNBaseDuplicatesDetectionScreen";
    static constexpr const char* kPhaseKey = "phase";
    static constexpr const char* kDeveloperModeKey = "developerMode";
    using Spec = BaseDuplicatesDetectionPhase::Spec;

    explicit BaseDuplicatesDetectionScreen(Spec spec);
    BaseDuplicatesDetectionScreen(const BaseDuplicatesDetectionScreen&) = delete;
    BaseDuplicatesDetectionScreen& operator=(const BaseDuplicatesDetectionScreen&) = delete;

    const Spec& spec() const { return spec_; }
    const PresentationModelPtr& presentationModel() const { return spec_.presentationModel; }
    const std::shared_ptr<DuplicatesDetectionRouter>& router() const { return spec_.router; }
    // The presentation model's sub-models; a missing one stops the program.
    const std::shared_ptr<InputModel>& inputModel() const;
    const std::shared_ptr<ScanResultsModel>& scanResultsModel() const;
    const std::shared_ptr<CleanResultsModel>& cleanResultsModel() const;
    // The phase's flag; false once the phase has gone.
    bool developerMode() const;

    // The screen's phase; none once it has gone.
    virtual std::shared_ptr<BaseDuplicatesDetectionPhase> basePhase() const = 0;
    // The class-level name of the screen's kind, also its analytics screen name.
    virtual std::string name() const = 0;

    virtual void suppressScrollingOfPresentation() {}
    virtual void unsuppressScrollingOfPresentation() {}
    virtual void willActivate() {}
    virtual void didActivate() {}
    virtual void willResignActive() {}

    // --- validations: the defaults
    RouterValidationResult validateRemoveScanLocations(const std::vector<ScanLocationPtr>&, Router&) const override;
    std::vector<FileUrl> acceptableURLsFromScanLocationURLs(const std::vector<FileUrl>&, bool allowsUnreadable, Router&) const override;
    SelectionStrategies validReselectionStrategies() const override;
    std::string titleOfStopScanButton() const override;
    std::string titleOfStopScanMenuItem() const override;
#define QUORIN_DECLARE_DEFAULT_VALIDATION(name) RouterValidationResult name() const override;
    QUORIN_ANNOUNCED_ROUTER_VALIDATIONS(QUORIN_DECLARE_DEFAULT_VALIDATION)
#undef QUORIN_DECLARE_DEFAULT_VALIDATION
    RouterValidationResult validationOfAllEquivalencesExpansion() const override;
    RouterValidationResult validationAddToIgnoreListWithDuplicateViewModels(const DuplicateViewModels&, Router&) const override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

protected:
    // What the loading and location-selection screens accept: the input model's choice among
    // `urls` while the router offers adding locations, else none.
    std::vector<FileUrl> acceptableURLsWhileAddingIsEnabled(const std::vector<FileUrl>& urls, bool allowsUnreadable, Router& router) const;

private:
    const Spec spec_;
};

}  // namespace quorin
