/*
 * Drives the monitor from the main thread while its engine may still be on the way. Work that
 * needs the engine is hung on its future: withEngine() brings it back to the main thread,
 * control() sends switching calls to a serial queue. The enabled flag decides whether the engine
 * runs and the status item shows, and it is applied both when it changes and when the engine
 * arrives. New folders pass a filter and, while the stored permission is undecided, a question to
 * the delegate. Views are made in setUp(), which must run before anything else uses them.
 */
#include "DuplicatesMonitor/Sources/Manager/QNDuplicatesMonitorManager.h"

#include <sys/stat.h>

#include "DuplicatesMonitor/Sources/Actions/DuplicatesMonitorActionsHandler.h"
#include "DuplicatesMonitor/Sources/Analytics/DuplicatesMonitorAnalyticsSenderImpl.h"
#include "DuplicatesMonitor/Sources/Manager/QNDuplicatesMonitorServiceLocator.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "SpecificTools/Sources/PathsCollisionsChecker.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kv/PropertyTable.h"

namespace quorin {

namespace {

// Values of the stored permission. Only the undecided one is ever tested here, to ask the user or
// to turn it into a decision; the other two are just written.
constexpr std::int64_t kPermissionUndecided = 0;
constexpr std::int64_t kPermissionAllowed = 1;
constexpr std::int64_t kPermissionDenied = 2;

// stat() follows symbolic links, so a link whose target is gone counts as missing, and so does a
// path that cannot be reached.
bool folderExists(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Gives the key by which folders are compared: "/a/b/" and "/a/b" both yield "/a/b". A null
// location or one without a URL has no key.
std::optional<std::filesystem::path> locationPath(const ScanLocationPtr& location) {
    if (!location || !location->url()) return std::nullopt;
    return canonicalFolderPath(location->url()->path());
}

}  // namespace

const kv::PropertyTable& QNDuplicatesMonitorManager::table() {
    using M = QNDuplicatesMonitorManager;
    // Extends the base manager's table. The setter is there so that the preference binding can
    // write the index as well as read it.
    static const auto t = kv::PropertyTableBuilder<M>(&DuplicatesMonitorManager::table())
                              .computed<std::int64_t>(
                                  kStatusItemIconIndexKey, [](const M& m) { return m.statusItemIconIndex(); },
                                  [](M& m, std::int64_t index) { m.setStatusItemIconIndex(index); })
                              .build();
    return t;
}

// Setup is a second step because it needs shared_from_this(), which works only once a shared_ptr
// owns the object.
std::shared_ptr<QNDuplicatesMonitorManager> QNDuplicatesMonitorManager::make(Dependencies dependencies) {
    auto manager = std::make_shared<QNDuplicatesMonitorManager>(Key{}, std::move(dependencies));
    manager->setUp();
    return manager;
}

QNDuplicatesMonitorManager::QNDuplicatesMonitorManager(Key, Dependencies dependencies)
    : serviceLocator_(std::move(dependencies.serviceLocator)),
      engineFuture_(std::move(dependencies.engine)),
      analyticsSender_(std::move(dependencies.analyticsSender)),
      sessionInfoProvider_(std::move(dependencies.sessionInfoProvider)),
      views_(std::move(dependencies.views)),
      revealer_(std::move(dependencies.revealer)),
      controlQueue_(dispatch::SerialQueue::create("com.quorin2.duplicates_monitor_manager.control", dispatch::QoS::normal,
                                                  std::move(dependencies.controlTarget))) {}

// The binding refers to this object, so it is undone while the members are still intact.
QNDuplicatesMonitorManager::~QNDuplicatesMonitorManager() { statusItemIconBinding_.unbind(); }

void QNDuplicatesMonitorManager::setUp() {
    // The views come before the binding: setStatusItemIconIndex() uses statusItemManager_
    // unchecked, and the binding may call it.
    statusItemManager_ = views_->makeStatusItemManager();
    mainWindowManager_ = views_->makeMainWindowManager(std::weak_ptr<DuplicatesMonitorErrorPresenter>(shared_from_this()));
    statusItemManager_->setMainWindowManager(mainWindowManager_);
    if (auto mixed = mixedPreferences()) {
        kv::BindingOptions options;
        options.raisesForNotApplicableKeys = true;
        // A failed bind is not fatal; the icon index is then simply not tied to the preference.
        if (auto bound = kv::Binding::bind(*this, kStatusItemIconIndexKey, *mixed, "statusItemIcon", options)) {
            statusItemIconBinding_ = std::move(bound).value();
        }
    }
    fetchEngine();
}

std::shared_ptr<MixedPreferences> QNDuplicatesMonitorManager::mixedPreferences() const {
    return serviceLocator_ ? serviceLocator_->mixedPreferences() : nullptr;
}

// Made on first use. If the engine is already here its storage handler is attached now; otherwise
// fetchEngine() attaches it on arrival.
const std::shared_ptr<DuplicatesMonitorActionsHandlerImpl>& QNDuplicatesMonitorManager::actionsHandler() {
    if (!actionsHandler_) {
        actionsHandler_ = DuplicatesMonitorActionsHandlerImpl::make(
            serviceLocator_ ? serviceLocator_->mainAppActionsHandler() : nullptr,
            serviceLocator_ ? serviceLocator_->preferencesProvider() : nullptr, analyticsSender_, revealer_);
        if (engine_) actionsHandler_->setStorageActionsHandler(engine_->storageActionsHandler());
    }
    return actionsHandler_;
}

const std::shared_ptr<DuplicatesMonitorNotificationManager>& QNDuplicatesMonitorManager::notificationManager() {
    if (!notificationManager_) notificationManager_ = views_->makeNotificationManager(mainWindowManager_);
    return notificationManager_;
}

// Runs `work` on the main thread once the engine exists. The manager is held weakly, so pending
// work neither keeps it alive nor runs after it is gone. If the future fails, the work is dropped.
void QNDuplicatesMonitorManager::withEngine(
    std::function<void(QNDuplicatesMonitorManager&, const std::shared_ptr<MonitorEngine>&)> work) {
    std::weak_ptr<QNDuplicatesMonitorManager> weakSelf = weak_from_this();
    engineFuture_.onSuccess(dispatch::mainExecutor(), [weakSelf, work = std::move(work)](const std::shared_ptr<MonitorEngine>& engine) {
        if (auto self = weakSelf.lock()) work(*self, engine);
    });
}

// Runs `call` on the control queue once the engine exists. The call receives only the engine, so
// it must not rely on the manager's main-thread state.
void QNDuplicatesMonitorManager::control(std::function<void(MonitorEngine&)> call) {
    // Handlers of one future run in the order they were installed, and the queue keeps it.
    engineFuture_.onSuccess(controlQueue_, [call = std::move(call)](const std::shared_ptr<MonitorEngine>& engine) { call(*engine); });
}

void QNDuplicatesMonitorManager::fetchEngine() {
    // The exchange lets just the first caller install the arrival handler.
    if (isEngineFetched_.exchange(true)) return;
    // make() installs this handler before it hands the manager out, so it precedes work queued
    // later by callers, which can count on engine_ and ignoredUserDirectories_ being filled.
    withEngine([](QNDuplicatesMonitorManager& self, const std::shared_ptr<MonitorEngine>& engine) {
        self.engine_ = engine;
        self.ignoredUserDirectories_ = engine->ignoredUserDirectories();
        self.actionsHandler()->setStorageActionsHandler(engine->storageActionsHandler());
        // The enabled flag may have changed while the engine was being made, so its current value
        // is applied here.
        self.applyEngineState();
        self.applyStatusItemVisibility();
    });
}

void QNDuplicatesMonitorManager::applyEngineState() {
    if (isMonitorEnabled_) {
        start();
    } else {
        stop();
    }
}

void QNDuplicatesMonitorManager::applyStatusItemVisibility() {
    statusItemManager_->setVisible(isMonitorEnabled_);
    // Without its icon the popover would have nothing to belong to, so it is closed too.
    if (!isMonitorEnabled_) {
        if (auto window = statusItemManager_->mainWindowManager()) window->hide();
    }
}

// The engine starts on the control queue while tracking and observing run on the main thread, so
// neither side may assume the other has happened first.
void QNDuplicatesMonitorManager::start() {
    if (!isMonitorEnabled_) return;
    control([](MonitorEngine& engine) { engine.start(); });
    withEngine([](QNDuplicatesMonitorManager& self, const std::shared_ptr<MonitorEngine>& engine) {
        self.analyticsSender_->trackCustomEvent("Statistics", "DM Start", std::string(), 1, CustomDimensionsHolder::customDimensions("cd30"),
                                                {}, false);
        self.notificationManager()->startObserving(engine);
    });
}

// Has no check of the enabled flag, unlike start(): setIsMonitorEnabled(false) clears the flag
// before it gets here, and a check would swallow the stop.
void QNDuplicatesMonitorManager::stop() {
    control([](MonitorEngine& engine) { engine.stop(); });
    withEngine([](QNDuplicatesMonitorManager& self, const std::shared_ptr<MonitorEngine>&) { self.notificationManager()->stopObserving(); });
}

// The flag is read when the call is made, not when the queue reaches it. The queue keeps a pause
// and a later resume in order.
void QNDuplicatesMonitorManager::pause() {
    if (isMonitorEnabled_) control([](MonitorEngine& engine) { engine.pause(); });
}

void QNDuplicatesMonitorManager::resume() {
    if (isMonitorEnabled_) control([](MonitorEngine& engine) { engine.resume(); });
}

void QNDuplicatesMonitorManager::finishReview() {
    if (isMonitorEnabled_) control([](MonitorEngine& engine) { engine.setReviewing(false); });
}

// Goes straight to engine_ on the calling thread, not through the control queue. Until the engine
// has arrived, this call and the two rule notifications below do nothing.
void QNDuplicatesMonitorManager::updateAutomaticThresholdSize(std::int64_t size) {
    if (engine_) engine_->setAutomaticThresholdSize(size);
}

void QNDuplicatesMonitorManager::scanRulesDidChange() {
    if (engine_) engine_->scanRulesDidChange();
}

void QNDuplicatesMonitorManager::autoselectionRulesDidChange() {
    if (engine_) engine_->autoselectionRulesDidChange();
}

std::vector<ScanLocationPtr> QNDuplicatesMonitorManager::scanLocations() const {
    return engine_ ? engine_->scanLocations() : std::vector<ScanLocationPtr>{};
}

// Keeps, in input order, the existing folders that are neither watched, ignored nor repeated. With
// "/a" watched and "/b" existing and not ignored, the input "/b/", "/b", "/a" gives just "/b/":
// its key "/b" then rejects the second, and "/a" is already in the set. Only equal paths count as
// watched, so "/a/c" still passes. A null `known` skips the comparison with the engine's folders.
std::vector<ScanLocationPtr> QNDuplicatesMonitorManager::locationsToWatch(const std::vector<ScanLocationPtr>& locations,
                                                                          const MonitorEngine* known) const {
    std::set<std::filesystem::path> watched;
    if (known) {
        for (const auto& location : known->scanLocations()) {
            if (auto path = locationPath(location)) watched.insert(*path);
        }
    }
    std::vector<ScanLocationPtr> kept;
    for (const auto& location : locations) {
        const auto path = locationPath(location);
        // The order matters: `path` must be known to hold a value before it is dereferenced.
        if (!path || !folderExists(*path) || watched.count(*path) > 0) continue;
        // An ignored folder rules out what lies inside it as well. The set is empty until the
        // engine has arrived.
        const bool ignored = std::any_of(ignoredUserDirectories_.begin(), ignoredUserDirectories_.end(),
                                         [&](const std::filesystem::path& folder) { return pathContains(folder, *path); });
        if (ignored) continue;
        watched.insert(*path);
        kept.push_back(location);
    }
    return kept;
}

void QNDuplicatesMonitorManager::add(const std::vector<ScanLocationPtr>& locations, std::shared_ptr<EquivalenceCandidatesStorage>,
                                     const SharedFileUrlSet&, bool shouldNotifyUser, bool wasAddedManually) {
    // The candidates and cleaned URLs stay behind: the engine scans the kept locations itself.
    withEngine([locations, shouldNotifyUser, wasAddedManually](QNDuplicatesMonitorManager& self,
                                                                const std::shared_ptr<MonitorEngine>& engine) {
        // Filtered only now, on the engine's arrival, so that folders it already watches are
        // recognised.
        auto kept = self.locationsToWatch(locations, engine.get());
        if (kept.empty()) return;
        const auto mixed = self.mixedPreferences();
        // While the user has not decided, nothing is added directly: the delegate asks, and its
        // callback goes on. With no delegate the request is dropped.
        if (mixed && mixed->duplicatesMonitorPermission() == kPermissionUndecided) {
            auto delegate = self.delegate();
            if (!delegate) return;
            std::weak_ptr<QNDuplicatesMonitorManager> weakSelf = self.weak_from_this();
            delegate->duplicatesMonitorManagerShouldShowPermissionAlert(
                self, [weakSelf, engine, kept, shouldNotifyUser, wasAddedManually] {
                    // The alert may stay up for long, so the manager's existence and the enabled
                    // flag are checked again when the answer comes.
                    auto manager = weakSelf.lock();
                    if (manager && manager->isMonitorEnabled()) manager->addKept(engine, kept, shouldNotifyUser, wasAddedManually);
                });
            return;
        }
        if (self.isMonitorEnabled()) self.addKept(engine, std::move(kept), shouldNotifyUser, wasAddedManually);
    });
}

void QNDuplicatesMonitorManager::addKept(const std::shared_ptr<MonitorEngine>& engine, std::vector<ScanLocationPtr> kept,
                                         bool shouldNotifyUser, bool wasAddedManually) {
    // Only the start is queued; engine->add() is called right here on the current thread and does
    // not wait for it.
    control([](MonitorEngine& e) { e.start(); });
    std::weak_ptr<QNDuplicatesMonitorManager> weakSelf = weak_from_this();
    // Announcing and tracking wait for the engine to have taken the folders. The lambda has its
    // own copy of `kept`, which outlives this call.
    engine->add(kept, shouldNotifyUser, wasAddedManually, [weakSelf, kept, shouldNotifyUser] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (shouldNotifyUser && !kept.empty()) self->notificationManager()->announceAddedLocations(kept);
        self->analyticsSender_->trackEvent("Duplicates Monitor Folders", std::string("Added"), std::nullopt,
                                           CustomDimensionsHolder::customDimensions("cd30"));
    });
}

void QNDuplicatesMonitorManager::remove(const std::vector<ScanLocationPtr>& locations) {
    // Queued like an add, so a folder dropped before the engine arrived is not watched after.
    withEngine([locations](QNDuplicatesMonitorManager& self, const std::shared_ptr<MonitorEngine>& engine) {
        std::weak_ptr<QNDuplicatesMonitorManager> weakSelf = self.weak_from_this();
        auto sender = self.analyticsSender_;
        // Tracked only after the store has forgotten the folders, and only if the manager still
        // exists by then.
        engine->remove(locations, [weakSelf, sender] {
            if (weakSelf.expired()) return;
            sender->trackEvent("Duplicates Monitor Folders", std::string("Removed"), std::nullopt,
                               CustomDimensionsHolder::customDimensions("cd30"));
        });
    });
}

// The new value is in place before observers are told and before it is applied, since both apply
// steps read the member. Setting the same value again notifies and applies again. The status item
// follows at once, while the engine's part waits for its arrival.
void QNDuplicatesMonitorManager::setIsMonitorEnabled(bool enabled) {
    willChangeValueForKey(kIsMonitorEnabledKey);
    isMonitorEnabled_ = enabled;
    didChangeValueForKey(kIsMonitorEnabledKey);
    if (!isEngineFetched_.load()) fetchEngine();
    applyStatusItemVisibility();
    applyEngineState();
}

void QNDuplicatesMonitorManager::setCanPerformHeavyActivities(bool allowed) {
    willChangeValueForKey(kCanPerformHeavyActivitiesKey);
    canPerformHeavyActivities_ = allowed;
    didChangeValueForKey(kCanPerformHeavyActivitiesKey);
    withEngine([](QNDuplicatesMonitorManager& self, const std::shared_ptr<MonitorEngine>& engine) {
        // Reads the member at delivery instead of capturing `allowed`. If true and then false are
        // set before the engine arrives, both deliveries send false, so an outdated permission
        // never reaches it.
        engine->setCanPerformHeavyActivities(self.canPerformHeavyActivities_);
    });
}

// The icon gets a valid state while the property keeps the number as given: 2 shows badge, whereas
// 7 shows standard but is still stored and announced as 7.
void QNDuplicatesMonitorManager::setStatusItemIconIndex(std::int64_t index) {
    using State = DuplicatesMonitorStatusItemManager::State;
    statusItemManager_->setState(index >= 0 && index <= 2 ? static_cast<State>(index) : State::standard);
    willChangeValueForKey(kStatusItemIconIndexKey);
    statusItemIconIndex_ = index;
    didChangeValueForKey(kStatusItemIconIndexKey);
}

void QNDuplicatesMonitorManager::showDebugWindow() {
    // The future is kept, so repeated calls show the same window instead of making another. It is
    // made only once the engine exists, and capturing just `views` leaves the manager out of it.
    if (!debugWindow_) {
        auto views = views_;
        debugWindow_ = engineFuture_.map(dispatch::mainExecutor(), [views](const std::shared_ptr<MonitorEngine>& engine) {
            return views->makeDebugWindow(engine);
        });
    }
    debugWindow_->onSuccess(dispatch::mainExecutor(), [](const std::shared_ptr<DuplicatesMonitorDebugWindow>& window) {
        if (window) window->show();
    });
}

void QNDuplicatesMonitorManager::openMainWindow() { mainWindowManager_->show(EventSource::introPopup); }

void QNDuplicatesMonitorManager::learnMore() { actionsHandler()->help(EventSource::introPopup); }

void QNDuplicatesMonitorManager::trackPopupShown(const std::string& label) {
    analyticsSender_->trackEvent("Duplicates Monitor Intro Popup", label, std::nullopt, CustomDimensionsHolder::customDimensions("cd28"));
}

void QNDuplicatesMonitorManager::trackPopupDismissed() {
    analyticsSender_->trackEvent("Duplicates Monitor Intro Popup", std::string("Dismissed"), std::nullopt);
}

// Turns an undecided permission into allowed but leaves a denial alone. With the monitor disabled
// it ends there and `callback` is not run; otherwise the callback runs on the main thread once the
// engine exists.
void QNDuplicatesMonitorManager::enableDuplicateMonitor(std::function<void()> callback) {
    if (auto mixed = mixedPreferences(); mixed && mixed->duplicatesMonitorPermission() == kPermissionUndecided) {
        mixed->setDuplicatesMonitorPermission(kPermissionAllowed);
    }
    if (!isMonitorEnabled_) return;
    // With no engine yet there is nothing to queue: applyEngineState() starts it on arrival if the
    // monitor is still enabled.
    if (engine_) control([](MonitorEngine& engine) { engine.start(); });
    withEngine([callback = std::move(callback)](QNDuplicatesMonitorManager&, const std::shared_ptr<MonitorEngine>&) {
        if (callback) callback();
    });
}

// Watches folders the user picked, taking the request itself as consent. It bypasses addKept(), so
// neither the announcement nor the "Added" event follows.
void QNDuplicatesMonitorManager::startMonitoring(const std::vector<FileUrl>& folders, std::function<void()> callback) {
    std::vector<ScanLocationPtr> locations;
    for (const auto& folder : folders) {
        if (folder.path().empty()) continue;
        if (auto location = ScanLocation::make(folder, folder.path().string())) locations.push_back(std::move(location));
    }
    // This first pass drops missing and repeated folders without needing the engine. If nothing is
    // left, the permission stays untouched.
    auto kept = locationsToWatch(locations, nullptr);
    if (kept.empty()) return;
    if (auto mixed = mixedPreferences(); mixed && mixed->duplicatesMonitorPermission() == kPermissionUndecided) {
        mixed->setDuplicatesMonitorPermission(kPermissionAllowed);
    }
    if (!isMonitorEnabled_) return;
    if (engine_) control([](MonitorEngine& engine) { engine.start(); });
    // Filtered again once the engine is there: only it knows the folders it never watches and
    // the ones it watches already.
    withEngine([kept, callback = std::move(callback)](QNDuplicatesMonitorManager& self, const std::shared_ptr<MonitorEngine>& engine) {
        // The second filter may leave an empty list, which is still passed on together with the
        // completion. A missing callback becomes a no-op, so the engine is handed something it can
        // call.
        engine->add(self.locationsToWatch(kept, engine.get()), false, true, callback ? callback : [] {});
    });
}

// Overwrites whatever was stored, a denial included, unlike enableDuplicateMonitor().
void QNDuplicatesMonitorManager::cancellableIntroGreatButtonPressed() {
    if (auto mixed = mixedPreferences()) mixed->setDuplicatesMonitorPermission(kPermissionAllowed);
}

// Clearing the box returns the permission to undecided, so a later add() asks again.
void QNDuplicatesMonitorManager::cancellableIntroDoNotShowChecked(bool checked) {
    if (auto mixed = mixedPreferences()) mixed->setDuplicatesMonitorPermission(checked ? kPermissionDenied : kPermissionUndecided);
}

// The window manager's interface does not include error display, so the cast finds out whether the
// concrete window adopts it too. If it does not, the error is not shown.
void QNDuplicatesMonitorManager::presentError(const Error& error) {
    if (auto presenter = std::dynamic_pointer_cast<DuplicatesMonitorErrorPresenter>(mainWindowManager_)) presenter->presentError(error);
}

}  // namespace quorin
