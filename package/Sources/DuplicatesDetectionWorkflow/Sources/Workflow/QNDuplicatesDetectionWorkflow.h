#pragma once
// The root of one detection window's work. It builds the router, the analytics sender, the agents
// coordinator, the scanning service (with the media-library service) and the cleaning service
// (with the fallback-policy holder that reads fallbackToPhotosAppCleaningPolicy on each question),
// the presentation model and frontend, and the spec new sessions are made with; it owns the
// current session through the presentation model and is that session's delegate.
//
// Sessions: the first one is restored from the state file when asked, else made fresh; a failed
// restore falls back to a fresh session; a fresh session that cannot be made is tried once more,
// and a second failure goes to the delegate's presentError (never a loop of attempts). Start over
// replaces the session with a fresh one of the spec's kind; a review of the duplicates monitor's
// findings switches the spec to the review and back.
//
// Two roles: the main workflow stores its session for the next launch at will-terminate
// (ApplicationTermination); the review workflow's ordinary sessions write no state file, so its
// empty session never replaces the main window's "session.state".
//
// Main thread only; future handlers are bound to the workflow and dropped when it goes away.

#include <functional>
#include <memory>
#include <optional>

#include "CleaningService/Sources/Service/CleaningTask.h"
#include "DuplicatesDetectionWorkflow/Sources/Agents/AppAgentsCoordinator.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontend.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/PresentationModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "DuplicatesDetectionWorkflow/Sources/Workflow/QNDuplicatesDetectionWorkflowDelegate.h"
#include "ScanningService/Sources/Task/ScanningTask.h"
#include "platform/dispatch/ReleasePool.h"

namespace quorin {

class AnalyticsSender;
class CleaningService;
class DuplicatesDetectionRouter;
class LibraryOpeningDelegate;
class ScanningService;

class QNDuplicatesDetectionWorkflow final : public DuplicatesDetectionSessionDelegate,
                                            public PresentationModelDelegate,
                                            public LoggingObject,
                                            public std::enable_shared_from_this<QNDuplicatesDetectionWorkflow> {
    struct Key {};

public:
    using SessionPtr = DuplicatesDetectionSession::SessionPtr;
    using SessionMaker = std::function<dispatch::Future<SessionPtr>(DuplicatesDetectionSpecPtr)>;
    enum class Role { main, review };

    static constexpr const char* kLoadingJob = "Loading duplicates detection session";

    struct Options {
        bool shouldTryToRestore = false;
        bool shouldSuggestScanLocations = false;
        Role role = Role::main;
        // The third router listener beside the frontend and the analytics sender; none: the
        // locator's statistician (StatisticianRouterListener), when it has one.
        std::shared_ptr<DuplicatesDetectionRouterListner> statistician;
        // Where the sessions' delayed writes are timed (the shared timers when null).
        dispatch::TimerService* timers = nullptr;
        // How sessions are made (DuplicatesDetectionSession's own factories when empty).
        SessionMaker makeFreshSession;
        SessionMaker restoreSession;
        AppAgentsCoordinator::AgentSources agentSources;
        ScanningTaskOptions scanningTaskOptions;
        CleaningTaskOptions cleaningTaskOptions;
        // Where the services start their tasks (the shared service pool when null).
        dispatch::ExecutorPtr taskStartExecutor;
        PresentationFrontendEnvironment frontendEnvironment;
    };

    // Builds the object graph and starts loading the first session (see loadingFuture()).
    static std::shared_ptr<QNDuplicatesDetectionWorkflow> make(std::shared_ptr<QNDuplicatesDetectionWorkflowServicesLocator> servicesLocator,
                                                               std::weak_ptr<QNDuplicatesDetectionWorkflowDelegate> delegate,
                                                               Options options);
    QNDuplicatesDetectionWorkflow(Key, std::shared_ptr<QNDuplicatesDetectionWorkflowServicesLocator> servicesLocator,
                                  std::weak_ptr<QNDuplicatesDetectionWorkflowDelegate> delegate, Options options);
    ~QNDuplicatesDetectionWorkflow() override;

    const std::shared_ptr<QNDuplicatesDetectionWorkflowServicesLocator>& servicesLocator() const { return servicesLocator_; }
    const std::shared_ptr<DuplicatesDetectionRouter>& router() const { return router_; }
    const std::shared_ptr<AnalyticsSender>& analyticsSender() const { return analyticsSender_; }
    const std::shared_ptr<AppAgentsCoordinator>& appAgentsCoordinator() const { return appAgentsCoordinator_; }
    const std::shared_ptr<ScanningService>& scanningService() const { return scanningService_; }
    const std::shared_ptr<CleaningService>& cleaningService() const { return cleaningService_; }
    const PresentationModelPtr& presentationModel() const { return presentationModel_; }
    const PresentationFrontendPtr& presentationFrontend() const { return presentationFrontend_; }
    const DuplicatesDetectionSpecPtr& spec() const { return spec_; }
    SessionPtr duplicatesDetectionSession() const;
    // The latest session load or replacement; fails when no session could be made.
    const dispatch::Future<void>& loadingFuture() const override { return loadingFuture_; }

    void startReview(const DuplicatesMonitorReviewSpec& reviewSpec);
    void finishReview(std::function<void()> callback);
    // The callback runs once the fresh session is in place; a failure leaves the current session.
    // Replaces the session with a fresh one; refused (the delegate's presentError tells why) while
    // the session's clean or put back runs, as are a review's start and end.
    void startOver(std::function<void()> callback);
    // Writes the current session's state now (nothing without a session).
    void storeSessionStateToRestoreOnNextLaunch(bool toRestore);
    void presentError(const Error& error);

    // PresentationModelDelegate
    void startOverWorkflowWithPresentationModel(PresentationModel&, std::function<void()> callback) override { startOver(std::move(callback)); }
    void startReviewWithPresentationModel(PresentationModel&, const DuplicatesMonitorReviewSpec& spec) override { startReview(spec); }
    void finishReviewWithPresentationModel(PresentationModel&, std::function<void()> callback) override { finishReview(std::move(callback)); }

    // DuplicatesDetectionSessionDelegate
    dispatch::Future<void> applySessionChange(DuplicatesDetectionSession& session, std::function<void()> change) override;
    void didPutBackDuplicates(const std::vector<std::shared_ptr<QNDuplicate>>& duplicates, DuplicatesDetectionSession& session) override;
    void askForChangingCleaningOptionForVolumeURL(const FileUrl& volumeURL, DuplicatesDetectionSession& session,
                                                  DuplicatesCleanerDelegate::CleaningOptionCallback callback) override;
    void didFinishCleaning(const CleaningResult& result) override;
    void didFailCleaning(const Error& error) override { presentError(error); }
    void suppressScrollingOfPresentationWithDuplicatesDetectionSession(DuplicatesDetectionSession&) override {
        presentationFrontend_->suppressScrollingOfPresentation();
    }
    void unsuppressScrollingOfPresentationWithDuplicatesDetectionSession(DuplicatesDetectionSession&) override {
        presentationFrontend_->unsuppressScrollingOfPresentation();
    }

    std::string logAuthor() const override { return "QNDuplicatesDetectionWorkflow"; }

private:
    void buildObjectGraph();
    DuplicatesDetectionSpecPtr makeSpec(std::optional<DuplicatesMonitorReviewSpec> reviewSpec) const;
    dispatch::ExecutionContext onMain() const;
    dispatch::Future<SessionPtr> makeFreshSession() const;
    // Completes `loaded` once the first session is installed (or could not be made), after the
    // stores a crash left with a stopped clean or put back are reconciled.
    void loadSession(bool shouldTryToRestore, dispatch::Promise<void> loaded);
    void openSession(bool shouldTryToRestore, dispatch::Promise<void> loaded);
    // Reconciles each store of the state folder that a stopped clean or put back left marked.
    dispatch::Future<void> recoverInterruptedWork();
    // The outcome of a session future: installs the session, or falls back to a fresh one while
    // `freshAttemptsLeft` allows.
    void loadDuplicatesDetectionSession(const Result<SessionPtr>& outcome, int freshAttemptsLeft, dispatch::Promise<void> loaded);
    dispatch::Future<void> installSession(SessionPtr session);
    // Why the session may not be replaced now (its clean or put back runs); none when it may.
    std::optional<Error> refusalOfStartOver() const;
    // Tells the user and gives true when the session may not be replaced now.
    bool refuseStartOverIfBusy();
    std::vector<std::shared_ptr<DuplicatesDetectionRouterListner>> routerListeners() const;

    const std::shared_ptr<QNDuplicatesDetectionWorkflowServicesLocator> servicesLocator_;
    const std::weak_ptr<QNDuplicatesDetectionWorkflowDelegate> delegate_;
    const Options options_;
    dispatch::TimerService& timers_;
    dispatch::ReleasePool releasePool_;
    const std::shared_ptr<DuplicatesDetectionRouter> router_;
    std::shared_ptr<AnalyticsSender> analyticsSender_;
    std::shared_ptr<LibraryOpeningDelegate> libraryOpeningDelegate_;
    std::shared_ptr<DuplicatesDetectionRouterListner> statisticianListener_;
    std::shared_ptr<AppAgentsCoordinator> appAgentsCoordinator_;
    std::shared_ptr<ScanningService> scanningService_;
    std::shared_ptr<CleaningService> cleaningService_;
    PresentationFrontendPtr presentationFrontend_;
    PresentationModelPtr presentationModel_;
    DuplicatesDetectionSpecPtr spec_;
    dispatch::Future<void> loadingFuture_;
    bool isRestoring_ = false;
    std::shared_ptr<void> terminationObservation_;
};

}  // namespace quorin
