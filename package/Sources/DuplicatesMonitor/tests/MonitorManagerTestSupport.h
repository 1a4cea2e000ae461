/*
 * ManagerRig joins the manager to a locator, a view factory and a promised engine, and binds the
 * manager's enabled flag to the mixed preferences. A test changes a preference or calls the
 * manager, settles the main loop, and compares the short strings that the doubles wrote down.
 * Until fulfil() is called the manager has no engine, so work done before and after its arrival
 * can be told apart. The engine double is locked because calls can come from another thread; the
 * window doubles are not.
 */
#pragma once
// A monitor manager over an engine that arrives when the test fulfils its promise, with windows,
// shell, delegate and preferences that record what they were asked.

#include <mutex>

#include "DuplicatesMonitor/Sources/Manager/QNDuplicatesMonitorManager.h"
#include "DuplicatesMonitor/Sources/Manager/QNDuplicatesMonitorServiceLocator.h"
#include "DuplicatesMonitor/tests/MonitorActionsTestSupport.h"
#include "DuplicatesMonitor/tests/MonitorAnalyticsTestSupport.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin::monitormanagertest {

using Strings = std::vector<std::string>;

// State as the real engine keeps it: start only from off, resume only from paused.
class FakeEngine final : public MonitorEngine {
public:
    enum class State { off, paused, monitoring };

    // The call is recorded even when the state does not allow it. A start while monitoring
    // therefore appears in calls() but changes nothing.
    void start() override { record("start", [&] { if (state_ == State::off) state_ = State::monitoring; }); }
    void stop() override { record("stop", [&] { state_ = State::off; }); }
    // Takes effect from any state, off included, so a stop followed by pause and resume ends in
    // monitoring.
    void pause() override { record("pause", [&] { state_ = State::paused; }); }
    void resume() override { record("resume", [&] { if (state_ == State::paused) state_ = State::monitoring; }); }
    void setReviewing(bool reviewing) override { record(reviewing ? "review" : "finishReview", [] {}); }
    std::vector<ScanLocationPtr> scanLocations() const override {
        std::lock_guard guard(lock_);
        return locations_;
    }
    PathSet ignoredUserDirectories() const override { return ignored; }
    // The entry holds the number of locations and a suffix when the user is to be told: two
    // locations with notice give "add:2:notify". The completion is handed to the main executor, so
    // a test has to settle the main loop before looking at what follows from it.
    void add(const std::vector<ScanLocationPtr>& locations, bool shouldNotifyUser, bool, Completion completion) override {
        record("add:" + std::to_string(locations.size()) + (shouldNotifyUser ? ":notify" : ""), [&] {
            locations_.insert(locations_.end(), locations.begin(), locations.end());
        });
        // Outside the lock, unlike the locations above, so adding has to happen on the thread that
        // reads this list.
        added.push_back(locations);
        dispatch::mainExecutor()->execute(std::move(completion));
    }
    // Only records the request. The locations stay in the list, so scanLocations() gives the same
    // number after a removal.
    void remove(const std::vector<ScanLocationPtr>& locations, Completion completion) override {
        record("remove:" + std::to_string(locations.size()), [] {});
        dispatch::mainExecutor()->execute(std::move(completion));
    }
    void setCanPerformHeavyActivities(bool allowed) override { record(allowed ? "heavy:on" : "heavy:off", [] {}); }
    void setAutomaticThresholdSize(std::int64_t size) override { record("threshold:" + std::to_string(size), [] {}); }
    void scanRulesDidChange() override { record("scanRules", [] {}); }
    void autoselectionRulesDidChange() override { record("autoselectionRules", [] {}); }
    std::shared_ptr<StorageActionsHandler> storageActionsHandler() override { return storage; }

    Strings calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    State state() const {
        std::lock_guard guard(lock_);
        return state_;
    }
    // Replaces the watched locations without recording a call, so a test can prepare them and
    // still compare the full call list.
    void watch(std::vector<ScanLocationPtr> locations) {
        std::lock_guard guard(lock_);
        locations_ = std::move(locations);
    }

    // Read and written without the lock, so a test sets it before the manager can ask for it.
    PathSet ignored;
    std::vector<std::vector<ScanLocationPtr>> added;  // main thread
    std::shared_ptr<monitoractionstest::RecordingEngine> storage = std::make_shared<monitoractionstest::RecordingEngine>();

private:
    // Notes the call and applies the change under one lock, so a reader on another thread never
    // sees one without the other. The change must not call a method that takes the lock again,
    // because std::mutex is not recursive.
    template <typename F>
    void record(std::string call, F&& change) {
        std::lock_guard guard(lock_);
        calls_.push_back(std::move(call));
        change();
    }
    mutable std::mutex lock_;
    Strings calls_;
    State state_ = State::off;
    std::vector<ScanLocationPtr> locations_;
};

// One object serves as both window and error presenter, so errors and window calls end up in a
// single ordered list.
class RecordingMainWindow final : public DuplicatesMonitorMainWindowManager, public DuplicatesMonitorErrorPresenter {
public:
    bool isPresented() const override { return presented_; }
    void show(EventSource source) override {
        calls.push_back("show:" + eventSourceLabel(source));
        setPresented(true);
    }
    void hide() override {
        calls.push_back("hide");
        setPresented(false);
    }
    void presentError(const Error& error) override { calls.push_back("error:" + std::to_string(error.code())); }
    Strings calls;

private:
    // The flag changes between the two notifications, so observers of the key are told before the
    // old value goes and after the new one is in place.
    void setPresented(bool presented) {
        willChangeValueForKey(kIsPresentedKey);
        presented_ = presented;
        didChangeValueForKey(kIsPresentedKey);
    }
    bool presented_ = false;
};

class RecordingStatusItem final : public DuplicatesMonitorStatusItemManager {
public:
    void setVisible(bool visible) override { calls.push_back(visible ? "visible" : "hidden"); }
    void setState(State state) override { states.push_back(static_cast<int>(state)); }
    // Held weakly, so this gives null once the window manager is gone.
    std::shared_ptr<DuplicatesMonitorMainWindowManager> mainWindowManager() const override { return window_.lock(); }
    void setMainWindowManager(std::weak_ptr<DuplicatesMonitorMainWindowManager> manager) override { window_ = std::move(manager); }
    Strings calls;
    std::vector<int> states;

private:
    std::weak_ptr<DuplicatesMonitorMainWindowManager> window_;
};

class RecordingNotifications final : public DuplicatesMonitorNotificationManager {
public:
    void startObserving(const std::shared_ptr<MonitorEngine>&) override { calls.push_back("observe"); }
    void stopObserving() override { calls.push_back("stopObserving"); }
    void announceAddedLocations(const std::vector<ScanLocationPtr>& locations) override {
        calls.push_back("announce:" + std::to_string(locations.size()));
    }
    Strings calls;
};

class RecordingDebugWindow final : public DuplicatesMonitorDebugWindow {
public:
    void show() override { ++shown; }
    int shown = 0;
};

// Each make method returns the object that the factory already holds. A test can therefore look at
// a double before the manager asks for it, and repeated requests add to the same record.
class RecordingViews final : public DuplicatesMonitorViewFactory {
public:
    std::shared_ptr<DuplicatesMonitorStatusItemManager> makeStatusItemManager() override { return statusItem; }
    std::shared_ptr<DuplicatesMonitorMainWindowManager> makeMainWindowManager(std::weak_ptr<DuplicatesMonitorErrorPresenter>) override {
        return window;
    }
    std::shared_ptr<DuplicatesMonitorNotificationManager> makeNotificationManager(std::weak_ptr<DuplicatesMonitorMainWindowManager>) override {
        return notifications;
    }
    std::shared_ptr<DuplicatesMonitorDebugWindow> makeDebugWindow(const std::shared_ptr<MonitorEngine>&) override { return debug; }

    std::shared_ptr<RecordingStatusItem> statusItem = std::make_shared<RecordingStatusItem>();
    std::shared_ptr<RecordingMainWindow> window = std::make_shared<RecordingMainWindow>();
    std::shared_ptr<RecordingNotifications> notifications = std::make_shared<RecordingNotifications>();
    std::shared_ptr<RecordingDebugWindow> debug = std::make_shared<RecordingDebugWindow>();
};

// The tracker is null because ManagerRig passes its own analytics sender straight to the manager.
class Locator final : public QNDuplicatesMonitorServiceLocator {
public:
    std::shared_ptr<const QNDirectoriesProvider> directoriesProvider() const override { return nullptr; }
    PreferencesPtr extendedPreferences() const override { return nullptr; }
    std::shared_ptr<MixedPreferences> mixedPreferences() const override { return mixed; }
    std::shared_ptr<PreferencesProvider> preferencesProvider() const override { return preferences; }
    std::shared_ptr<QNMainAppActionsHandler> mainAppActionsHandler() const override { return shell; }
    std::shared_ptr<AnalyticsTracker> analyticsTracker() const override { return nullptr; }
    std::shared_ptr<DuplicatesMonitorCrashHandler> duplicatesMonitorCrashHandler() const override { return nullptr; }

    // Not const, because ManagerRig clears it to build a manager without mixed preferences.
    std::shared_ptr<MixedPreferences> mixed = MixedPreferences::make();
    std::shared_ptr<monitoractionstest::IgnoreListPreferences> preferences = std::make_shared<monitoractionstest::IgnoreListPreferences>();
    std::shared_ptr<monitoractionstest::RecordingShell> shell = std::make_shared<monitoractionstest::RecordingShell>();
};

// Shows the introduction: the user's answer sets the permission before the callback runs.
class IntroDelegate final : public QNDuplicatesMonitorManagerDelegate {
public:
    // The answer is stored as a permission value; the tests use 1 for accepting and 2 for
    // declining.
    IntroDelegate(std::shared_ptr<MixedPreferences> mixed, std::int64_t answer) : mixed_(std::move(mixed)), answer_(answer) {}
    void duplicatesMonitorManagerShouldShowPermissionAlert(DuplicatesMonitorManager&, std::function<void()> callback) override {
        ++shown;
        mixed_->setDuplicatesMonitorPermission(answer_);
        callback();
    }
    int shown = 0;

private:
    std::shared_ptr<MixedPreferences> mixed_;
    std::int64_t answer_;
};

// Members are built in the order they are declared and destroyed in reverse: the binding goes
// before the manager it refers to, and the temporary folder goes last.
struct ManagerRig {
    explicit ManagerRig(bool controlOnMain = true, bool withMixed = true) {
        // Has to come before the manager is made and before the binding, since both look at the
        // locator's preferences.
        if (!withMixed) locator->mixed = nullptr;
        // With controlOnMain false no control executor is passed. Settling the main loop is then
        // no proof that the engine was called, and the test has to poll.
        QNDuplicatesMonitorManager::Dependencies dependencies{locator, promise.future(), analytics.sender, nullptr, views, nullptr,
                                                              controlOnMain ? dispatch::mainExecutor() : nullptr};
        manager = QNDuplicatesMonitorManager::make(std::move(dependencies));
        // As the services locator binds it.
        if (locator->mixed) {
            auto bound = kv::Binding::bind(*manager, DuplicatesMonitorManager::kIsMonitorEnabledKey, *locator->mixed,
                                           "isDuplicatesMonitorEnabled");
            EXPECT_TRUE(bound.ok());
            if (bound) binding = std::move(bound).value();
        }
    }
    // Unbinds first, so that no preference change reaches the manager any more, then runs the
    // queued work while the engine, views and locator still exist.
    ~ManagerRig() {
        binding.unbind();
        settle();
    }

    // Settles as well, so when this returns the work that waited for the engine on the main loop
    // has run.
    void fulfil() {
        promise.succeed(std::static_pointer_cast<MonitorEngine>(engine));
        settle();
    }
    static void settle() { dispatch::MainLoop::shared().runUntilIdle(); }

    // With make false the location names a folder that is not on disk, which is how the tests get
    // an unreachable one.
    ScanLocationPtr folder(const std::string& name, bool make = true) const {
        const auto path = root.path() / name;
        if (make) std::filesystem::create_directories(path);
        return ScanLocation::make(FileUrl(path, true), name);
    }
    // Picks out the folder events by their action and keeps their order; an event without a label
    // shows as "-".
    Strings addedEvents() const {
        Strings labels;
        for (const auto& event : analytics.events()) {
            if (event.action == "Duplicates Monitor Folders") labels.push_back(event.label.value_or("-"));
        }
        return labels;
    }

    xdg::TemporaryFolder root{"quorin-monitor-manager"};
    monitoranalyticstest::AnalyticsRig analytics;
    std::shared_ptr<Locator> locator = std::make_shared<Locator>();
    std::shared_ptr<RecordingViews> views = std::make_shared<RecordingViews>();
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    dispatch::Promise<std::shared_ptr<MonitorEngine>> promise;
    std::shared_ptr<QNDuplicatesMonitorManager> manager;
    kv::Binding binding;
};

}  // namespace quorin::monitormanagertest
