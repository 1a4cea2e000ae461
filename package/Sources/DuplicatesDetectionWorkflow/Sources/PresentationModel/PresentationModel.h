#pragma once
// The root of what a detection window presents for one workflow: the session shown (or none) and
// four sub-models, made with it and never replaced, that show that session.
//
// Sub-models are never rebound piecemeal. Every change of the session shown, and every change
// inside the session that replaces its results or their state, runs inside bindSession(): all
// sub-models are detached, the change is made, and they are attached again (in a review of the
// duplicates monitor's findings the activity tracking model stays detached). `loading` holds from
// the start of a rebinding until every rebinding under way has finished attaching, whether its
// attaches succeeded or not; a later rebinding that overlaps an earlier one keeps it true.
//
// Main thread only; handlers bound to the model are dropped when it goes away. Key-value keys:
// "duplicatesDetectionSession", "inputModel", "scanResultsModel", "activityTrackingModel",
// "cleanResultsModel", "models", "loading", "isRestoring"; derived: "router",
// "duplicatesDetectionResults" and "entityViewModelsFactory" (following the session's members).

#include <functional>
#include <memory>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/PresentationModelDelegate.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ProcessModelsMaker.h"

namespace quorin {

class AnalyticsSender;
class QNDuplicatesDetectionWorkflowServicesLocator;

class PresentationModel final : public kv::Object,
                                public ActivityTrackingModelDelegate,
                                public std::enable_shared_from_this<PresentationModel> {
    struct Key {};

public:
    using SessionPtr = ProcessModel::SessionPtr;
    using ResultsPtr = ProcessModel::ResultsPtr;

    static constexpr const char* kDuplicatesDetectionSessionKey = "duplicatesDetectionSession";
    static constexpr const char* kInputModelKey = "inputModel";
    static constexpr const char* kScanResultsModelKey = "scanResultsModel";
    static constexpr const char* kActivityTrackingModelKey = "activityTrackingModel";
    static constexpr const char* kCleanResultsModelKey = "cleanResultsModel";
    static constexpr const char* kModelsKey = "models";
    static constexpr const char* kLoadingKey = "loading";
    static constexpr const char* kIsRestoringKey = "isRestoring";
    static constexpr const char* kRouterKey = "router";
    static constexpr const char* kDuplicatesDetectionResultsKey = "duplicatesDetectionResults";
    static constexpr const char* kEntityViewModelsFactoryKey = "entityViewModelsFactory";

    struct Spec {
        std::shared_ptr<DuplicatesDetectionRouter> router;
        std::shared_ptr<AnalyticsSender> analyticsSender;
        std::shared_ptr<QNDuplicatesDetectionWorkflowServicesLocator> servicesLocator;
    };

    static std::shared_ptr<PresentationModel> make(Spec spec, const ProcessModelsMaker& maker = ProcessModelsMaker::standard());
    PresentationModel(Key, Spec spec, const ProcessModelsMaker& maker);
    ~PresentationModel() override;

    std::shared_ptr<PresentationModelDelegate> delegate() const override { return delegate_.lock(); }
    dispatch::Future<void> groupsShown() const override;
    void setDelegate(std::weak_ptr<PresentationModelDelegate> delegate) { delegate_ = std::move(delegate); }
    const Spec& spec() const { return spec_; }

    const SessionPtr& duplicatesDetectionSession() const { return duplicatesDetectionSession_; }
    const std::shared_ptr<InputModel>& inputModel() const { return inputModel_; }
    const std::shared_ptr<ScanResultsModel>& scanResultsModel() const { return scanResultsModel_; }
    const std::shared_ptr<ActivityTrackingModel>& activityTrackingModel() const { return activityTrackingModel_; }
    const std::shared_ptr<CleanResultsModel>& cleanResultsModel() const { return cleanResultsModel_; }
    // Input, scan results, activity tracking, clean results: the order of every detach and attach.
    const std::vector<ProcessModelPtr>& models() const { return models_; }
    bool loading() const { return loading_; }
    bool isRestoring() const { return isRestoring_; }
    // Set by the workflow around restoring a saved session; the model never changes it.
    void setIsRestoring(bool isRestoring);

    const std::shared_ptr<DuplicatesDetectionRouter>& router() const override { return spec_.router; }
    ResultsPtr duplicatesDetectionResults() const;
    EntityViewModelsFactoryPtr entityViewModelsFactory() const;

    // The same session as now (or none twice) succeeds at once and changes nothing; another one
    // becomes the session shown inside a rebinding.
    dispatch::Future<void> switchSession(SessionPtr session);
    // Detaches every sub-model, runs `change`, attaches them again to the session then shown.
    // Completes when every attach has; fails with the first attach that fails.
    dispatch::Future<void> bindSession(std::function<void()> change);
    // The same with a change that goes on over later turns: the sub-models attach once the future
    // it returns completes, whatever its outcome, and `loading` holds all along.
    dispatch::Future<void> bindSessionInTurns(std::function<dispatch::Future<void>()> change);

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    void setDuplicatesDetectionSession(SessionPtr session);
    // The sub-models the session shown is attached to: all but activity tracking in a review.
    std::vector<ProcessModelPtr> modelsToAttach() const;
    dispatch::Future<void> attachModels();
    void beginRebinding();
    void endRebinding();
    dispatch::ExecutionContext onMain() const;

    std::weak_ptr<PresentationModelDelegate> delegate_;
    const Spec spec_;
    SessionPtr duplicatesDetectionSession_;
    dispatch::ReleasePool releasePool_;
    const std::shared_ptr<InputModel> inputModel_;
    const std::shared_ptr<ScanResultsModel> scanResultsModel_;
    const std::shared_ptr<ActivityTrackingModel> activityTrackingModel_;
    const std::shared_ptr<CleanResultsModel> cleanResultsModel_;
    const std::vector<ProcessModelPtr> models_;
    bool loading_ = false;
    bool isRestoring_ = false;
    // Rebindings whose attaches are still pending.
    int pendingRebindings_ = 0;
};

using PresentationModelPtr = std::shared_ptr<PresentationModel>;

}  // namespace quorin
