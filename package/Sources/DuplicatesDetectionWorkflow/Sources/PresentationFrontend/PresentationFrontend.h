#pragma once
// The state machine between one detection workflow and its window. It owns the six phases (each
// made on the first read of its accessor; building the frontend reads them all), derives from
// the session which phase is current, and moves the window from screen to screen through a
// hand-shake with its delegate. It carries the session's presenters' state (handed to
// every phase), the window's `active` flag and the application's background flag, passes the
// phases' errors and the workflow's questions to the window, and schedules the next-day clean-up
// reminder.
//
// The current phase: restoring → loading; no session → location selection; results with a cleaner
// → cleaning; results while the clean results are reviewed → clean results; results → scan
// results; a running detection → scanning; else location selection.
//
// Screens: a change of the current phase, or of the current phase's own screen, requests that
// screen. A request waits for the workflow's loading future, then asks the delegate to prepare the
// screen; the delegate's ready call makes it the presented screen, in a later main-loop turn and
// only while it is still the latest request. Without a delegate a request stays pending until one
// is set. The presented screen becomes the router's validator.
//
// The workflow's questions and the window's ready calls are answered in later main-loop turns,
// never inside the call that caused them. Main thread only; handlers are dropped with the
// frontend. Key-value keys: see table(); every key the window binds to is announced when it changes.

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/ActivityTracking/QNActivityLogViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/FrontendQuestions.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/IconAnimation/ApplicationIconAnimator.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Notifications/NotificationsPresenter.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleanResultsPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleaningProgressPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LoadingStatePhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LocationsSelectionPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanningProgressPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontendDelegate.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouterListner.h"
#include "platform/kv/ObservationSession.h"

namespace quorin {

class LibraryOpeningPrompts;
class DuplicatesMonitorManager;
class PreferencesProvider;

namespace undo {
class UndoManager;
}

// What the frontend and its phases reach outside the workflow; tests plant their own.
struct PresentationFrontendEnvironment {
    // The phases' and the icon animation's timers; its clock dates the reminder. None: the process's.
    dispatch::TimerService* timers = nullptr;
    std::shared_ptr<const ScanLocationDisplayProvider> locationDisplayProvider;
    CleanResultsEnvironment cleanResults;
    NotificationsPresenterEnvironment notifications;
    // Where the icon animation is shown; none (a workflow without a window): no animator.
    std::shared_ptr<ApplicationIconSink> applicationIcon;
};

class PresentationFrontend final : public kv::Object,
                                   public QNBaseDuplicatesDetectionPhaseDelegate,
                                   public DuplicatesDetectionRouterListner,
                                   public std::enable_shared_from_this<PresentationFrontend> {
    struct Key {};

public:
    static constexpr const char* kRuntimeName = "PresentationFrontend";
    static constexpr const char* kCurrentPhaseKey = "currentPhase";
    static constexpr const char* kPresentedScreenKey = "presentedScreen";
    static constexpr const char* kPresentedPhaseKey = "presentedPhase";
    static constexpr const char* kStateKey = "state";
    static constexpr const char* kActiveKey = "active";
    static constexpr const char* kIsBackgroundModeKey = "isBackgroundMode";
    // The reminder's click event, sent with these dimensions, always delivered.
    static constexpr const char* kReminderClickCategory = "Schedule";
    static constexpr const char* kReminderClickAction = "Cleanup Reminder Notification Clicked";
    static constexpr const char* kReminderClickDimensions = "cd11-12, cd14-15, cd17";

    // What the frontend is made with is what each of its phases is made with (no analytics without a sender).
    using Spec = BaseDuplicatesDetectionPhase::Spec;
    using Environment = PresentationFrontendEnvironment;
    using PhasePtr = BaseDuplicatesDetectionPhasePtr;
    using ScreenPtr = BaseDuplicatesDetectionPhase::ScreenPtr;
    using ReminderInfo = std::shared_ptr<const NextDayCleanupReminderInfo>;

    // Builds the frontend and starts its observations; the current phase's screen is requested at once.
    static std::shared_ptr<PresentationFrontend> make(Spec spec, bool shouldSuggestScanLocations, Environment environment = {});
    PresentationFrontend(Key, Spec spec, bool shouldSuggestScanLocations, Environment environment);
    ~PresentationFrontend() override;
    PresentationFrontend(const PresentationFrontend&) = delete;
    PresentationFrontend& operator=(const PresentationFrontend&) = delete;

    std::shared_ptr<PresentationFrontendDelegate> delegate() const { return delegate_.lock(); }
    // A delegate set after the workflow has loaded is handed the screen still waiting for one.
    void setDelegate(std::weak_ptr<PresentationFrontendDelegate> delegate);

    const Spec& spec() const { return spec_; }
    const PresentationModelPtr& presentationModel() const { return spec_.presentationModel; }
    const std::shared_ptr<DuplicatesDetectionRouter>& router() const { return spec_.router; }
    bool shouldSuggestScanLocations() const { return shouldSuggestScanLocations_; }

    // --- phases, each made on first use
    const std::shared_ptr<LoadingStatePhase>& loadingStatePhase() const;
    const std::shared_ptr<LocationsSelectionPhase>& locationsSelectionPhase() const;
    const std::shared_ptr<ScanningProgressPhase>& scanningProgressPhase() const;
    const std::shared_ptr<ScanResultsPhase>& scanResultsPhase() const;
    const std::shared_ptr<CleaningProgressPhase>& cleaningProgressPhase() const;
    const std::shared_ptr<CleanResultsPhase>& cleanResultsPhase() const;
    // All six, in that order.
    std::vector<PhasePtr> phases() const;
    PhasePtr currentPhase() const;

    // --- what the window shows
    const ScreenPtr& presentedScreen() const { return presentedScreen_; }
    // Runs the hooks and tells the delegate and the router even when the screen is the same.
    void setPresentedScreen(ScreenPtr screen);
    const PhasePtr& presentedPhase() const { return presentedPhase_; }
    // The same phase again runs no hook.
    void setPresentedPhase(PhasePtr phase);
    // Completes when the screen is presented, or fails as cancelled when a newer request (or none)
    // replaced it; a request of the screen already pending (or presented, with none pending) is
    // ignored and answers the state of things.
    dispatch::Future<void> requestPresentedScreen(ScreenPtr screen);
    // Presents at once, without the hand-shake, when nothing is presented: the location
    // selection's screen when that phase is current, else the loading screen.
    void preloadCurrentScreenIfNeeded();
    // The loading screen at once, without the hand-shake (a review of the monitor's findings starts).
    void presentLoadingScreen();
    // After a replacement of the session that failed: the loading screen, when it is still up while
    // another phase is current, gives way at once to that phase's screen.
    void dismissStaleLoadingScreen();

    // --- state and flags
    const PresentersStatePtr& state() const { return state_; }
    // Also the state of every phase.
    void setState(PresentersStatePtr state);
    // The analytics context's flag; false and unchangeable without analytics.
    bool active() const;
    void setActive(bool active);
    // The state's flag; false and unchangeable without a state.
    bool isBackgroundMode() const { return state_ && state_->isBackgroundMode(); }
    void setIsBackgroundMode(bool isBackgroundMode);

    // --- derived
    PresentationModel::SessionPtr duplicatesDetectionSession() const { return presentationModel()->duplicatesDetectionSession(); }
    bool preparingContent() const { return presentationModel()->loading(); }
    bool isRestoring() const { return presentationModel()->isRestoring(); }
    undo::UndoManager* undoManager() const;
    const DuplicatesStatisticianPtr& diagramStatistician() const { return scanResultsPhase()->diagramStatistician(); }
    const DuplicatesStatisticianPtr& summaryStatistician() const { return scanResultsPhase()->summaryStatistician(); }
    std::shared_ptr<PreferencesProvider> preferencesProvider() const;
    // The main executor, bound to the frontend's life.
    dispatch::ExecutionContext executor() const;

    // --- made on first use
    const std::shared_ptr<QNActivityLogViewModel>& activityLogViewModel() const;
    // None without an application icon to animate.
    ApplicationIconAnimator* appIconAnimator() const;
    // None without analytics or a user-notification router.
    const std::shared_ptr<NotificationsPresenter>& notificationsPresenter() const { return notificationsPresenter_; }
    // The library prompts, shown through the delegate (PresentationFrontendLibraryPrompts.cpp);
    // the workflow's agents hold them weakly, so none outlives the frontend.
    const std::shared_ptr<LibraryOpeningPrompts>& libraryOpeningPrompts() const;

    // --- the workflow's calls
    void suppressScrollingOfPresentation();
    void unsuppressScrollingOfPresentation();
    // Asks the delegate in a later turn whether files on the volume may be removed permanently;
    // false at once without a delegate, and false when the delegate has gone by then.
    void askForChangingCleaningOption(const FileUrl& volumeURL, std::function<void(bool)> callback);

    // QNBaseDuplicatesDetectionPhaseDelegate
    void presentError(const Error& error, BaseDuplicatesDetectionPhase& phase) override;

    // --- ending or discarding work (PresentationFrontendStopping.cpp). The questions go to the
    // delegate; without one they are not asked and their follow-ups do not run, except that a
    // quit during work is let go on at once rather than left suspended with nobody to answer.
    // Answers that come after the frontend has gone do nothing.

    // Suspends first, always; resumes at once when no work runs, else when the user answers
    // (cancelled exactly on "Cancel").
    void askOfTermination(Router& router, const TerminationSuspender& suspender) override;
    // The current phase stops; no question.
    void stopScan(Sender sender, Router& router) override;
    // As stopScan, and the icon animation that the clean started is switched off.
    void stopClean(Sender sender, Router& router) override;
    // Asks, then scans the same locations again; an answer after the session was replaced, or in
    // a review of the monitor's findings, does nothing.
    void rescan(Sender sender, Router& router) override;
    // Starts over at once: no question, no reminder, no analytics, no callback.
    void resetWorkflow(Router& router) override;
    // At once in the locations selection or when `suppressAlert`; else after the user confirms.
    // A cancelled start over never calls `callback`.
    void startOverWorkflow(Sender sender, bool suppressAlert, Router& router, const RouterCallback& callback) override;

    // --- the other router actions (PresentationFrontendActions.cpp, PresentationFrontendWork.cpp,
    // PresentationFrontendExports.cpp). Requests to the window are skipped without one (a panel
    // too: nothing is added or written), and their callbacks then never run; a handler whose model
    // is missing does nothing.

    // In the locations selection only: the suggested locations while none is chosen, else the add panel.
    void launchAppropriateScanLocationsPanel(Sender sender, Router& router) override;
    // The panel's locations are added only while the router allows adding; else error -27051.
    void launchAddScanLocationsPanel(Sender sender, Router& router) override;
    void launchSuggestedSpacesPanel(Sender sender, Router& router) override;
    void suggestScanLocationURLs(const std::vector<FileUrl>& urls, const ScanLocationsSource& source, Router& router) override;
    void addScanLocationURLs(const std::vector<FileUrl>& urls, const ScanLocationsSource& source, Router& router) override;
    void addScanLocations(const std::vector<ScanLocationInput>& inputs, const ScanLocationsSource& source, Router& router) override;
    void removeScanLocations(const ScanLocationViewModels& viewModels, Router& router) override;
    // The monitor keeps still until the scan ends, whichever way it ends.
    void startScan(Sender sender, Router& router) override;
    // The found size is told 2 s later; the reminder is planned with it; the monitor goes on.
    void didFinishScan(double durationSeconds, bool stopped, const DuplicatesDetectionStat& stat, Router& router) override;
    void showScanResults(Sender sender, std::optional<bool> isDetailed, const FilteringCriterionBoxPtr& criterion, Router& router) override;
    void showCleanResults(Sender sender) override;
    void switchDetailedScanResults(Sender sender, bool toGridMode, Router& router) override;
    void filterScanResultsWithFilteringString(const std::string& filteringString, bool inGridMode, Router& router) override;
    // Immediate when the detailed results were never reached; the icon animates while the clean runs.
    void startClean(Sender sender, Router& router) override;
    // Ends the animation, tells the user and the window, and hands the cleaned locations to the monitor.
    void didFinishClean(const CleaningResult& result, const DuplicatesDetectionStat& stat, Router& router) override;
    void showRemainingScanResults(Sender sender, Router& router) override;
    void reviewTrashed(Sender sender, Router& router) override;
    void startReview(Sender sender, const DuplicatesMonitorReviewSpec& review, Router& router) override;
    void finishReview(Sender sender, const RouterCallback& callback) override;
    void changeOrderingCriterion(const OrderingCriterionBoxPtr& criterion, bool isAscending, Router& router) override;
    void putBackAll(Sender sender, Router& router) override;
    void reselect(Sender sender, SelectionStrategy strategy, Router& router) override;
    void reselect(Sender sender, SelectionStrategy strategy, const FilteringCriterionBoxPtr& criterion, Router& router) override;
    void deselectAll(Sender sender, Router& router) override;
    void changeFilterSelection(const FilteringCriterionBoxPtr& criterion, Router& router) override;
    void exportSelectedDuplicates(Sender sender, Router& router) override;
    void exportEquivalencesJSON(Sender sender, Router& router) override;
    void showSimilarsTip(Router& router, const RouterCallback& callback) override;
    void hideSimilarsTip(Router& router) override;
    // One undoable step, "Ignore Duplicates".
    void addToIgnoreListWithDuplicateViewModels(const DuplicateViewModels& viewModels, Router& router) override;
    void resolveOriginalSelectionWarning(bool selectionApproved, bool suppressWarning, Router& router) override;
    void selectAllDuplicatesWithinURL(const FileUrl& url, Router& router) override;
    void deselectAllDuplicatesWithinURL(const FileUrl& url, Router& router) override;
    void makeEquivalencesExpanded(bool expanded, Sender sender, Router& router) override;

    // --- smart-selection rule suggestions (PresentationFrontendSuggestions.cpp). A suggestion goes
    // to the activity log and to the results window's resolver; its answer is broadcast, then the
    // resolver's follow-up runs, then an accepted rule re-runs the automatic selection. None in a
    // review of the monitor's findings or without a session. An accepted or declined rule is stored
    // with the results and, when permanent, in the preferences; an ignored one nowhere.

    void suggestSmartSelectionRule(const SmartSelectionRule& rule, const std::shared_ptr<QNEquivalence>& equivalence, Router& router) override;
    void updateSmartSelectionRuleCounters(const SmartSelectionRuleCounters& counters, Router& router) override;
    void didResolveSuggestionOfSmartSelectionRule(const SmartSelectionRule& rule, SmartSelectionRuleSuggestionResolution resolution,
                                                  bool isPermanent, Router& router) override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    // The request handed to the window, or waiting for one.
    struct ScreenRequest {
        std::weak_ptr<BaseDuplicatesDetectionScreen> screen;
        dispatch::Promise<void> promise;
    };

    void startObservations();
    void observePhase(const PhasePtr& phase);
    void observeReminderClicks();
    dispatch::Future<void> workflowLoadingFuture() const;
    void handOver(const ScreenRequest& request);
    void suggest(PresentationFrontendDelegate& delegate, const ScreenPtr& screen, const dispatch::Promise<void>& promise);
    void rescheduleReminder(const ReminderInfo& info);
    // A click is handled by the first frontend that claims it; the router replays it to later ones.
    void handleReminderEvent(const UserNotificationRouter::Event& event);
    std::shared_ptr<UserNotificationRouter> userNotificationRouter() const;
    std::shared_ptr<DuplicatesMonitorManager> duplicatesMonitorManager() const;
    QNBaseDuplicatesDetectionPhaseDelegate& phaseDelegate() const { return const_cast<PresentationFrontend&>(*this); }
    // Hands a confirmation to the delegate; false, asking nothing, without one.
    bool askQuestion(FrontendQuestion question, std::function<void(int optionIndex)> onAnswer);
    void requestStartOver(std::function<void()> callback);
    // Whether the screen on view lets the workflow start over now.
    bool mayStartOver() const;
    // The plain reminder, or one telling the size still to clean; none without a scheduler.
    void scheduleCleanReminder(std::optional<std::int64_t> sizeLeftToClean = std::nullopt) const;
    // The start-over event, its category chosen by the phase current now; none for other phases.
    void trackStartOver(Sender sender, const std::vector<std::pair<PhasePtr, const char*>>& categories) const;

    std::weak_ptr<PresentationFrontendDelegate> delegate_;
    const Spec spec_;
    const bool shouldSuggestScanLocations_;
    const Environment environment_;
    dispatch::ReleasePool releasePool_;
    mutable std::shared_ptr<LoadingStatePhase> loadingStatePhase_;
    mutable std::shared_ptr<LocationsSelectionPhase> locationsSelectionPhase_;
    mutable std::shared_ptr<ScanningProgressPhase> scanningProgressPhase_;
    mutable std::shared_ptr<ScanResultsPhase> scanResultsPhase_;
    mutable std::shared_ptr<CleaningProgressPhase> cleaningProgressPhase_;
    mutable std::shared_ptr<CleanResultsPhase> cleanResultsPhase_;
    mutable std::shared_ptr<QNActivityLogViewModel> activityLogViewModel_;
    mutable std::unique_ptr<ApplicationIconAnimator> appIconAnimator_;
    mutable std::shared_ptr<LibraryOpeningPrompts> libraryOpeningPrompts_;
    std::shared_ptr<NotificationsPresenter> notificationsPresenter_;
    PresentersStatePtr state_;
    ScreenPtr presentedScreen_;
    PhasePtr presentedPhase_;
    ScreenPtr pendingPresentedScreen_;
    dispatch::Future<void> pendingRequestFuture_;
    // The request that found no delegate once the workflow had loaded.
    std::optional<ScreenRequest> awaitingDelegate_;
    // Last: they end first, before anything their handlers use.
    std::vector<kv::ObservationSession> observations_;
};

using PresentationFrontendPtr = std::shared_ptr<PresentationFrontend>;

}  // namespace quorin
