/*
 * Stands in for what the presentation frontend talks to, so a test can drive it and read back what
 * it asked for. The doubles mostly turn calls into short texts in a `calls` list, which makes the
 * order of different calls comparable, and take their answers from public fields that the test
 * sets beforehand. The fixture joins them up: the recording notification centre sits behind a real
 * router, and the analytics rig's tracker feeds both the sender and the services. A test sets the
 * fields it needs, calls makeFrontend, lets pending turns run with settle, then inspects the
 * records.
 */
#pragma once
// Fixtures of the presentation frontend's tests: a window that records what the frontend asks of
// it (and answers as the test says), a notification centre that records what is scheduled and
// withdrawn, services that carry a notification router and analytics, and a frontend made over
// the clean-results fixture's model and router, with its workflow's loading held by the test.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AnalyticsTracking/Sources/Notes/EventAnalyticsNote.h"
#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"
#include "DuplicatesDetectionWorkflow/Sources/Analytics/AnalyticsSender.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontend.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesMonitorManager.h"
#include "DuplicatesDetectionWorkflow/tests/CleanResultsTestSupport.h"
#include "PreferencesWorkflow/Sources/Controller/PreferencesProvider.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "SpecificTools/Sources/Notifications/UserNotificationRouter.h"
#include "SpecificTools/Sources/Scheduler/SchedulerService.h"
#include "base/Sources/TZErrorRecoveryAttemptInfo.h"

namespace frontendtest {

using namespace cleanresultstest;

// The detection window as the frontend sees it.
class RecordingFrontendDelegate final : public PresentationFrontendDelegate {
public:
    // A null screen becomes "none", so going from no screen to one named "results" is logged as
    // "change none -> results".
    static std::string nameOf(const ScreenPtr& screen) { return screen ? screen->name() : "none"; }

    // The text is logged before the ready call runs, so whatever that call sets off comes later in
    // `calls`.
    void suggestPresentedScreen(const ScreenPtr& screen, PresentationFrontend&, ReadyToPresent readyToPresent) override {
        calls.push_back("suggest " + nameOf(screen));
        if (holdsReadyBlocks) {
            readyBlocks.emplace_back(screen, std::move(readyToPresent));
        } else {
            // Runs inside the frontend's own suggestion call, before that call has returned.
            readyToPresent();
        }
    }
    void didChangePresentedScreen(const ScreenPtr& from, const ScreenPtr& to, PresentationFrontend&) override {
        calls.push_back("change " + nameOf(from) + " -> " + nameOf(to));
    }
    // The error is recorded before it is answered, so an error presented as a consequence of the
    // answer takes a later place in `presentedErrors`. With `answersQuestionsWith` set, that later
    // error is answered with the same option too.
    void presentError(const Error& error, PresentationFrontend&) override {
        calls.push_back("error " + error.description());
        presentedErrors.push_back(error);
        if (answersQuestionsWith) recoverWithIndexOfOption(error, *answersQuestionsWith);
    }
    // Answers before returning, with whatever `panelLocations` holds; that is nullopt until the
    // test sets it. The sender is handed back inside the source, so a test can follow it through
    // the frontend.
    void launchAddScanLocationsPanel(RouterActionSender sender, ScanLocationsPanelCallback callback, PresentationFrontend&) override {
        calls.push_back("add locations panel");
        callback(panelLocations, ScanLocationsSource(ScanLocationsSourceWithinApplication::addScanLocation, sender));
    }
    void launchSuggestedSpacesPanel(RouterActionSender sender, ScanLocationsPanelCallback callback, PresentationFrontend&) override {
        calls.push_back("suggested spaces panel");
        // Shares `panelLocations` with the other locations panel; what tells the two answers apart
        // is the kind of source.
        callback(panelLocations, ScanLocationsSource(ScanLocationsSourceWithinApplication::addSuggestedScanLocation, sender));
    }
    void launchExportSelectedDuplicatesPanel(RouterActionSender, SavePanelCallback callback, PresentationFrontend&) override {
        calls.push_back("export selected panel");
        // The sender is dropped here, so neither `calls` nor the answer shows where an export was
        // started from.
        callback(savePanelURL);
    }
    void launchExportEquivalencesJSONPanel(RouterActionSender, SavePanelCallback callback, PresentationFrontend&) override {
        calls.push_back("export groups panel");
        callback(savePanelURL);
    }
    // The closing callback is kept, not run: the tip counts as open until the test calls
    // `similarsTipClosed`. Showing the tip again replaces the callback kept before.
    void showSimilarsTip(PresentationFrontend&, std::function<void()> closed) override {
        calls.push_back("show similars tip");
        similarsTipClosed = std::move(closed);
    }
    void hideSimilarsTip(PresentationFrontend&) override { calls.push_back("hide similars tip"); }
    void askForChangingCleaningOptionForVolumeURL(const FileUrl& volumeURL, PresentationFrontend&, std::function<void(bool)> callback) override {
        calls.push_back("ask cleaning option " + volumeURL.path().string());
        // The same answer is given for each volume; the volume asked about can be read from the
        // logged path.
        callback(removesPermanently);
    }
    void reviewTrashed(PresentationFrontend&) override { calls.push_back("review trashed"); }
    void putBackAll(PresentationFrontend&) override { calls.push_back("put back all"); }
    void didFinishClean(PresentationFrontend&, bool didCleanPhotos) override {
        calls.push_back(didCleanPhotos ? "did finish clean with photos" : "did finish clean");
    }
    void makeAllEquivalencesExpanded(PresentationFrontend&) override { calls.push_back("expand all"); }
    void makeAllEquivalencesCollapsed(PresentationFrontend&) override { calls.push_back("collapse all"); }

    // The calls whose text starts with `prefix`, in order.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        // rfind with position 0 can match only at the start of the text. The prefix is plain text,
        // not a word: "suggest" also finds "suggested spaces panel", while "suggest " with its
        // trailing space finds just the suggested screens.
        std::vector<std::string> found;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(found), [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
        return found;
    }
    // Runs the held ready calls, oldest first.
    void runReadyBlocks() {
        // The list is taken out before any block runs, because a block may make the frontend
        // suggest another screen and so append to `readyBlocks`. Such a new block waits for the
        // next call; looping over the member itself would break when it grows.
        auto held = std::move(readyBlocks);
        // A moved-from vector has no specified contents, so it is emptied explicitly.
        readyBlocks.clear();
        for (auto& [screen, ready] : held) ready();
    }

    // One list for all kinds of call, so a test can check, for example, that a screen change came
    // before an error.
    std::vector<std::string> calls;
    // When set, ready calls wait in `readyBlocks` until the test runs them; else each runs at once.
    bool holdsReadyBlocks = false;
    // Each block is kept with its screen, so a test can see what is being waited for, or run a
    // single block itself.
    std::vector<std::pair<ScreenPtr, ReadyToPresent>> readyBlocks;
    bool removesPermanently = false;
    std::optional<std::vector<FileUrl>> panelLocations;
    // Used by both export panels; nullopt until the test sets it.
    std::optional<FileUrl> savePanelURL;
    // Empty until a tip has been shown, and calling an empty std::function throws.
    std::function<void()> similarsTipClosed;
    // Every error shown, in order; a question is answered at once with this option when it is set,
    // else it waits for the test (answerLastQuestion).
    std::vector<Error> presentedErrors;
    // An index into the options of the error shown. It applies to each error presented while it is
    // set, so a test that wants different answers leaves it empty and answers by hand.
    std::optional<int> answersQuestionsWith;
    void answerLastQuestion(int optionIndex) {
        // A fatal assertion leaves just this function, not the test that called it; the test is
        // marked failed but runs on.
        ASSERT_FALSE(presentedErrors.empty()) << "no question was asked";
        recoverWithIndexOfOption(presentedErrors.back(), optionIndex);
    }
};

// Schedules and withdraws by hand, recording each call by the notification's identifier.
class RecordingNotificationCenter final : public UserNotificationCenter {
public:
    std::vector<UserNotification> scheduledNotifications() const override { return scheduled; }
    std::vector<UserNotification> deliveredNotifications() const override { return delivered; }
    // A notification without an identifier is logged as "schedule ?". It stays in `scheduled`
    // until it is removed; no timer here ever moves it to `delivered`.
    void scheduleNotification(const UserNotification& notification) override {
        calls.push_back("schedule " + notification.identifier.value_or("?"));
        scheduled.push_back(notification);
    }
    // Answers true at once when there is a callback. Deliveries are not written to `calls`, so a
    // test looks for them in `delivered`.
    void deliverNotification(const UserNotification& notification, std::function<void(bool)> answer) override {
        delivered.push_back(notification);
        if (answer) answer(true);
    }
    // The call is logged even when nothing matches. Erasing goes by equality of the whole
    // notification, and takes out each equal entry if it was scheduled twice.
    void removeScheduledNotification(const UserNotification& notification) override {
        calls.push_back("remove scheduled " + notification.identifier.value_or("?"));
        std::erase(scheduled, notification);
    }
    void removeDeliveredNotification(const UserNotification& notification) override {
        calls.push_back("remove delivered " + notification.identifier.value_or("?"));
        std::erase(delivered, notification);
    }

    std::vector<std::string> calls;
    std::vector<UserNotification> scheduled;
    std::vector<UserNotification> delivered;
};

// The router and tracker are fixed at construction. The public pointers are null until a test
// assigns them and are read afresh on each call, so a later assignment is seen by the next call.
class NotifyingServicesLocator final : public QNDuplicatesDetectionWorkflowServicesLocator {
public:
    NotifyingServicesLocator(std::shared_ptr<UserNotificationRouter> router, std::shared_ptr<AnalyticsTracker> tracker)
        : router_(std::move(router)), tracker_(std::move(tracker)) {}
    std::shared_ptr<PreferencesProvider> preferencesProvider() const override { return preferences; }
    PreferencesPtr extendedPreferences() const override { return nullptr; }
    std::shared_ptr<MixedPreferences> mixedPreferences() const override { return mixed; }
    bool developerMode() const override { return false; }
    std::shared_ptr<AnalyticsTracker> analyticsTracker() const override { return tracker_; }
    std::shared_ptr<const QNDirectoriesProvider> directoriesProvider() const override { return nullptr; }
    std::shared_ptr<UserNotificationRouter> userNotificationRouter() const override { return router_; }
    std::shared_ptr<SchedulerService> schedulerService() const override { return scheduler; }
    std::shared_ptr<DuplicatesMonitorManager> duplicatesMonitorManager() const override { return monitor; }

    std::shared_ptr<SchedulerService> scheduler;
    std::shared_ptr<PreferencesProvider> preferences;
    // Separate from `preferences`: a test that assigns a preferences object with mixed preferences
    // of its own must set this as well, or mixedPreferences() here still returns null.
    std::shared_ptr<MixedPreferences> mixed;
    std::shared_ptr<DuplicatesMonitorManager> monitor;

private:
    std::shared_ptr<UserNotificationRouter> router_;
    std::shared_ptr<AnalyticsTracker> tracker_;
};

// Adds to the clean-results fixture the notification, analytics and window side. Constructing it
// makes no frontend: `presentation` is null until makeFrontend, which leaves the test room to fill
// in `services` and `applicationIcon` first.
struct FrontendFixture : CleanResultsFixture {
    // The frontend over the fixture's model; the window is its delegate unless told otherwise.
    void makeFrontend(bool withWindow = true) {
        PresentationFrontend::Environment environment;
        environment.timers = &timers;
        environment.locationDisplayProvider = std::make_shared<InstantDisplayProvider>();
        // Yields a null reachability, so no real network state enters a test.
        environment.cleanResults.reachability = [] { return std::shared_ptr<TZReachability>(); };
        environment.cleanResults.edition = TargetKind::Kind::site;
        environment.notifications.executor = dispatch::mainExecutor();
        // Copied at this point, so the icon must be set before makeFrontend; setting it afterwards
        // does not change this environment.
        environment.applicationIcon = applicationIcon;
        presentation = PresentationFrontend::make({model, router, analytics, services}, false, std::move(environment));
        // The window is attached after construction, so nothing the frontend does while it is
        // being made shows up in `window->calls`. Without a window the frontend has no delegate
        // until the test sets one.
        if (withWindow) presentation->setDelegate(window);
    }
    // Lets the frontend's later turns run.
    static void settle() { dispatch::MainLoop::shared().runUntilIdle(); }
    // The analytics events sent, as "category / action".
    std::vector<std::string> sentEvents() const {
        std::vector<std::string> sent;
        for (const auto& note : analyticsRig.logger->notes) {
            // The logger holds notes of other kinds too; the cast gives null for those and they
            // are skipped, so positions in the result are not positions in the logger's list.
            if (const auto* event = dynamic_cast<const EventAnalyticsNote*>(note.get())) sent.push_back(event->category() + " / " + event->action());
        }
        return sent;
    }

    // The members below are initialised in the order they are declared, and later ones use earlier
    // ones: the centre goes into the router, the rig's tracker into the sender, and router and
    // tracker into the services. Moving `services` above either would hand it members not yet
    // constructed.
    quorin::testing::TrackerRig analyticsRig{quorin::testing::TestConfiguration::get(QUrl("https://collect.example.net/collect"))};
    std::shared_ptr<RecordingNotificationCenter> notificationCenter = std::make_shared<RecordingNotificationCenter>();
    std::shared_ptr<UserNotificationRouter> notificationRouter = std::make_shared<UserNotificationRouter>(notificationCenter);
    std::shared_ptr<AnalyticsSender> analytics = std::make_shared<AnalyticsSender>(analyticsRig.tracker);
    std::shared_ptr<NotifyingServicesLocator> services = std::make_shared<NotifyingServicesLocator>(notificationRouter, analyticsRig.tracker);
    std::shared_ptr<RecordingFrontendDelegate> window = std::make_shared<RecordingFrontendDelegate>();
    PresentationFrontendPtr presentation;
    // Where the frontend animates the icon; none: no animator.
    std::shared_ptr<ApplicationIconSink> applicationIcon;
};

// The preferences as far as the frontend writes rules into them, with mixed preferences that the
// test sets (the library prompts' time-out among them).
class RuleRecordingPreferences final : public PreferencesProvider {
public:
    PreferencesPtr extendedPreferences() const override { return nullptr; }
    std::shared_ptr<MixedPreferences> mixedPreferences() const override { return mixed; }
    bool developerMode() const override { return false; }
    // The ignore list is closed: each question about it is answered no, and changes to it are
    // dropped without a record.
    bool canAddNodeToIgnoreList(const FileUrl&) const override { return false; }
    void addNodesToIgnoreList(const std::vector<FileUrl>&, bool) override {}
    bool canRemoveNodeToIgnoreList(const FileUrl&) const override { return false; }
    void removeNodesFromIgnoreList(const std::vector<FileUrl>&, bool) override {}
    bool canAddExtensionToIgnoreList(const FileUrl&) const override { return false; }
    void addExtensionToIgnoreList(const FileUrl&) override {}
    // The info is only lent for the call, so a copy is kept for the test to look at later.
    void addSmartSelectionRuleInfo(const SmartSelectionRuleInfo& info) override { addedRuleInfos.push_back(info.copy()); }
    void alwaysSelectLocation(const FileUrl&) override {}
    void neverSelectLocation(const FileUrl&) override {}

    // Made up front and never null unless a test resets it, so values can be set on it before the
    // frontend is made.
    std::shared_ptr<MixedPreferences> mixed = MixedPreferences::make();
    std::vector<SmartSelectionRuleInfoPtr> addedRuleInfos;
};

// The background monitor as the frontend reaches it: each call, in order.
class RecordingMonitorManager final : public DuplicatesMonitorManager {
public:
    void pause() override { calls.push_back("pause"); }
    void resume() override { calls.push_back("resume"); }
    void updateAutomaticThresholdSize(std::int64_t size) override { calls.push_back("threshold " + std::to_string(size)); }
    // Two locations without candidates or cleaned files, notifying and added by hand, give "add 2
    // locations, no candidates, 0 cleaned, notifying, manually". The last two parts are left out
    // when their flag is false.
    void add(const std::vector<ScanLocationPtr>& locations, std::shared_ptr<EquivalenceCandidatesStorage> equivalenceCandidatesStorage,
             const SharedFileUrlSet& cleanedURLs, bool shouldNotifyUser, bool wasAddedManually) override {
        calls.push_back("add " + std::to_string(locations.size()) + " locations, " +
                        (equivalenceCandidatesStorage ? "candidates, " : "no candidates, ") + std::to_string(cleanedURLs.size()) +
                        " cleaned" + (shouldNotifyUser ? ", notifying" : "") + (wasAddedManually ? ", manually" : ""));
        added.push_back(locations);
    }
    // Held weakly, so this returns null once the delegate's owner has let go of it.
    std::shared_ptr<QNDuplicatesMonitorManagerDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QNDuplicatesMonitorManagerDelegate> delegate) override { delegate_ = std::move(delegate); }
    bool isMonitorEnabled() const override { return isMonitorEnabled_; }
    // Goes through assign with the property's key instead of writing the field directly. Property
    // changes leave no entry in `calls`; a test reads the getter.
    void setIsMonitorEnabled(bool enabled) override { assign(kIsMonitorEnabledKey, isMonitorEnabled_, enabled); }
    bool canPerformHeavyActivities() const override { return canPerformHeavyActivities_; }
    void setCanPerformHeavyActivities(bool allowed) override {
        assign(kCanPerformHeavyActivitiesKey, canPerformHeavyActivities_, allowed);
    }
    std::vector<ScanLocationPtr> scanLocations() const override { return scanLocations_; }
    // What the monitor watches from now on, announced as the monitor announces it.
    void setScanLocations(std::vector<ScanLocationPtr> locations) { assign(kScanLocationsKey, scanLocations_, std::move(locations)); }
    void remove(const std::vector<ScanLocationPtr>& locations) override {
        calls.push_back("remove " + std::to_string(locations.size()) + " locations");
        // The text gives just the number of locations; the locations themselves are kept here, in
        // the same order as the "remove" entries.
        removed.push_back(locations);
    }
    void finishReview() override { calls.push_back("finish review"); }
    void start() override { calls.push_back("start"); }
    void stop() override { calls.push_back("stop"); }
    void scanRulesDidChange() override { calls.push_back("scan rules"); }
    void autoselectionRulesDidChange() override { calls.push_back("autoselection rules"); }
    void showDebugWindow() override { calls.push_back("debug window"); }

    std::vector<std::string> calls;
    // The locations of each add and remove call, in order.
    std::vector<std::vector<ScanLocationPtr>> added;
    std::vector<std::vector<ScanLocationPtr>> removed;

private:
    std::weak_ptr<QNDuplicatesMonitorManagerDelegate> delegate_;
    // Both switches start off, so a test that needs an enabled monitor or heavy work must turn
    // them on.
    bool isMonitorEnabled_ = false;
    bool canPerformHeavyActivities_ = false;
    std::vector<ScanLocationPtr> scanLocations_;
};

// The clean reminders planned: "reminder" for the plain one, "reminder <size>" with the size left to clean.
class RecordingReminderScheduler final : public SchedulerService {
public:
    RecordingReminderScheduler(std::shared_ptr<AnalyticsTracker> tracker, std::shared_ptr<UserNotificationRouter> router)
        : SchedulerService(std::move(tracker), std::move(router), {nullptr, dispatch::mainExecutor()}) {}
    // Both overloads are replaced without calling the base, so no reminder is really scheduled. A
    // size of 4096 left to clean is logged as "reminder 4096".
    void scheduleCleanReminder() override { calls.push_back("reminder"); }
    void scheduleCleanReminder(std::int64_t sizeLeftToClean) override { calls.push_back("reminder " + std::to_string(sizeLeftToClean)); }

    std::vector<std::string> calls;
};

}  // namespace frontendtest
