/*
 * Ties together a store of known duplicates, a scan service, a file system watcher and a rescan
 * scheduler, and keeps them in step with a state machine. Adding locations stores them, then scans
 * them or imports ready candidates; afterwards the folders worth keeping are chosen anew and the
 * matcher drops the rest. Watcher events go to the scheduler, which calls back to rescan paths or
 * remove vanished ones. Much of the work is posted to one serial scan queue, and the locks guard
 * small pieces of state shared with other threads. A workflow has to be set up after construction,
 * and once closed it starts no new work.
 */
#include "DuplicatesMonitor/Sources/Workflow/DuplicatesMonitorWorkflow.h"

#include <algorithm>

#include "FileModel/Sources/Node/NodeAttributesFromStat.h"
#include "FileServices/Sources/AppAgents/PhotosLibraryLocation.h"
#include "FileServices/Sources/Walk/MusicLibraryLocation.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "base/Sources/GCD+Extensions.h"
#include "base/Sources/TZURLsAccessController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/fs/FileOps.h"

namespace quorin {

namespace {

// Works on the text alone, without touching the disk. "/a/b/" gives "/a", "/a" gives "/", "/"
// stays "/", and a name without a slash gives an empty string.
std::string parentPathOf(const std::string& path) {
    std::string text = path;
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const auto slash = text.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return text.substr(0, slash);
}

// A media library's path may come abbreviated ("~/Music/Music/").
std::optional<FileUrl> libraryURL(const std::optional<std::string>& path, const std::filesystem::path& home) {
    if (!path || path->empty()) return std::nullopt;
    // Replaces just the leading "~": with the home "/home/u", "~/Music/" becomes "/home/u/Music/".
    // A path that is neither absolute nor abbreviated is refused below, as there is no base to
    // resolve it against.
    if (path->front() == '~') return FileUrl(home.native() + path->substr(1), true);
    if (path->front() != '/') return std::nullopt;
    return FileUrl(*path, true);
}

}  // namespace

// Keeps the first location for each path, in the given order, and drops null entries. Paths are
// compared as text. The add's counting relies on this: a path listed twice must be counted once,
// since it is also finished once.
std::vector<ScanLocationPtr> DuplicatesMonitorWorkflow::uniqueLocations(const std::vector<ScanLocationPtr>& locations) {
    std::vector<ScanLocationPtr> unique;
    std::unordered_set<std::string> seen;
    for (const auto& location : locations) {
        if (!location) continue;
        if (seen.insert(location->path()).second) unique.push_back(location);
    }
    return unique;
}

const kv::PropertyTable& DuplicatesMonitorWorkflow::table() {
    using W = DuplicatesMonitorWorkflow;
    // The value is computed from isScanning() on each read, so nothing is stored here. Observers
    // learn of changes through the will/did calls that setUp hands to the state machine.
    static const auto t = kv::PropertyTableBuilder<W>().computed<bool>(kIsScanningKey, [](const W& w) { return w.isScanning(); }).build();
    return t;
}

// Gathers folders whose changes are not worth following: the user's data, settings, cache and
// state folders, the current photo and music libraries, and a "Library" folder in the home if
// there is one. An empty path is left out. The constructor calls this once, so a library chosen
// later is not picked up by a running workflow.
DuplicatesMonitorWorkflow::UrlSet DuplicatesMonitorWorkflow::ignoredUserDirectories(const xdg::Directories& directories) {
    UrlSet urls;
    for (const auto* folder : {&directories.dataHome(), &directories.configHome(), &directories.cacheHome(), &directories.stateHome()}) {
        if (!folder->empty()) urls.insert(FileUrl(*folder, true));
    }
    if (auto photos = libraryURL(PhotosLibraryLocation::shared()->pathOfCurrentPhotosLibrary(), directories.home())) {
        urls.insert(*photos);
    }
    if (auto music = libraryURL(MusicLibraryLocation::shared()->pathOfCurrentITunesLibrary(), directories.home())) {
        urls.insert(*music);
    }
    if (!directories.home().empty()) {
        const auto library = directories.home() / "Library";
        std::error_code error;
        // The overload with an error code reports a missing or unreadable folder as false instead
        // of throwing.
        if (std::filesystem::is_directory(library, error)) urls.insert(FileUrl(library, true));
    }
    return urls;
}

dispatch::Future<DuplicatesMonitorWorkflow::Pointer> DuplicatesMonitorWorkflow::makeWorkflow(
    std::shared_ptr<QNDuplicatesMonitorServiceLocator> serviceLocator,
    std::shared_ptr<DuplicatesMonitorAnalyticsSender> analyticsSender, Options options) {
    const auto url = serviceLocator->directoriesProvider()->URLForPersistentContent() / "monitor.db";
    // The preference is looked up each time the holder asks, not captured once, so a later change
    // is seen. Without mixed preferences the answer is false.
    auto holder = std::make_shared<FallbackCleaningPolicyHolder>([locator = serviceLocator] {
        const auto mixed = locator->mixedPreferences();
        return mixed ? mixed->fallbackToPhotosAppCleaningPolicy() : false;
    });
    // The store is created first, and the workflow is built from it on a background executor once
    // that succeeds. The continuation holds the locator, the sender and the options until then.
    return DuplicatesMonitorStateStorage::create(url, true, serviceLocator->duplicatesMonitorCrashHandler(), std::move(holder))
        .map(dispatch::backgroundExecutor(),
             [serviceLocator, analyticsSender, options = std::move(options)](const std::shared_ptr<DuplicatesMonitorStateStorage>& storage) {
                 return make(storage, serviceLocator, analyticsSender, options);
             });
}

// Construction and setUp are separate because setUp calls shared_from_this() and weak_from_this(),
// which work only once make_shared has handed the object to a shared pointer.
DuplicatesMonitorWorkflow::Pointer DuplicatesMonitorWorkflow::make(std::shared_ptr<DuplicatesMonitorStateStorage> storage,
                                                                   std::shared_ptr<QNDuplicatesMonitorServiceLocator> serviceLocator,
                                                                   std::shared_ptr<DuplicatesMonitorAnalyticsSender> analyticsSender,
                                                                   Options options) {
    auto workflow = std::make_shared<DuplicatesMonitorWorkflow>(Key{}, std::move(storage), std::move(serviceLocator),
                                                                std::move(analyticsSender), std::move(options));
    workflow->setUp();
    return workflow;
}

// The later initialisers read options_ and not the parameter, which has been moved from. This
// depends on options_ being declared before the members that use it.
DuplicatesMonitorWorkflow::DuplicatesMonitorWorkflow(Key, std::shared_ptr<DuplicatesMonitorStateStorage> storage,
                                                     std::shared_ptr<QNDuplicatesMonitorServiceLocator> serviceLocator,
                                                     std::shared_ptr<DuplicatesMonitorAnalyticsSender> analyticsSender, Options options)
    : storage_(std::move(storage)),
      serviceLocator_(std::move(serviceLocator)),
      analyticsSender_(std::move(analyticsSender)),
      options_(std::move(options)),
      timers_(options_.timers ? *options_.timers : dispatch::TimerService::shared()),
      scanQueue_(dispatch::SerialQueue::create(kScanQueueLabel, dispatch::QoS::background)),
      ignoredUserDirectories_(ignoredUserDirectories(options_.directories ? *options_.directories : *xdg::Directories::current())),
      monitorURLSelector_(options_.nodesBudget.value_or(AdaptiveMonitorURLSelectorImpl::kNodesBudget)) {
    storage_->setAnalyticsSender(analyticsSender_);
}

// Builds the parts and wires them up without starting any: observing begins with the state
// machine's start effect. The callbacks hold weak pointers, because the workflow owns the parts
// that store them and strong ones would keep it alive in a cycle.
void DuplicatesMonitorWorkflow::setUp() {
    auto scanOptions = options_.scan;
    // Scans share the workflow's timers unless the caller supplied others, so one replacement
    // timer service drives both.
    if (!scanOptions.timers) scanOptions.timers = &timers_;
    scanService_ = DuplicatesMonitorScanService::make(std::make_shared<StateStorageScanResults>(storage_), scanQueue_,
                                                      currentScanRules(), ignoredUserDirectories_, scanOptions);
    fileSystemMonitor_ = FileSystemCombinedMonitor::create(options_.watcher);
    fileSystemMonitor_->add(shared_from_this());

    std::weak_ptr<DuplicatesMonitorWorkflow> weak = weak_from_this();
    const auto effect = [weak](void (DuplicatesMonitorWorkflow::*member)()) {
        return [weak, member] {
            if (auto self = weak.lock()) ((*self).*member)();
        };
    };
    stateMachine_ = std::make_unique<MonitorStateMachine>(
        scanQueue_,
        MonitorStateMachine::Effects{
            [weak] {
                // rescanScheduler_ is assigned at the end of setUp and read when this effect runs,
                // so the state machine must not be started before setUp has returned.
                if (auto self = weak.lock()) self->rescanScheduler_->performPendingRescans();
            },
            effect(&DuplicatesMonitorWorkflow::startObserving),
            effect(&DuplicatesMonitorWorkflow::pauseObserving),
            effect(&DuplicatesMonitorWorkflow::resumeObserving),
            effect(&DuplicatesMonitorWorkflow::stopObserving),
        },
        [weak](bool before) {
            // Called on both sides of a state change. The pair of notices lets observers of the
            // scanning key see the value before and after it.
            auto self = weak.lock();
            if (!self) return;
            if (before) {
                self->willChangeValueForKey(kIsScanningKey);
            } else {
                self->didChangeValueForKey(kIsScanningKey);
            }
        });

    // Each gives up once closed: a delay still due after close() must not reach the closed store.
    const auto open = [weak] {
        auto self = weak.lock();
        return self && !self->isClosed() ? self : nullptr;
    };
    MonitorRescanScheduler::Collaborators collaborators;
    collaborators.rescanVerdict = [service = scanService_](const FileUrl& url) { return service->rescanVerdict(url); };
    collaborators.isMonitoring = [open] {
        auto self = open();
        // Other states, scanning among them, answer false, and so does a workflow that is closed
        // or gone.
        return self && self->state() == State::monitoring;
    };
    collaborators.rescan = [open](const UrlSet& nonRecursive, const UrlSet& recursive) {
        if (auto self = open()) {
            // The two sets differ in depth: the first has just the folders themselves walked, the
            // second their sub-folders too.
            self->rescan(nonRecursive, false);
            self->rescan(recursive, true);
        }
    };
    collaborators.removeInvalid = [open](const UrlSet& urls) {
        if (auto self = open()) self->removeInvalidURLs(urls);
    };
    collaborators.recheckStoredPathsBelow = [open](const std::filesystem::path& folder) {
        if (auto self = open()) self->recheckStoredPathsBelow(folder);
    };
    rescanScheduler_ = MonitorRescanScheduler::make(std::move(collaborators), scanQueue_, timers_);
}

// By now weak pointers to this object no longer lock and shared_from_this() would throw, so
// close() must not rely on either.
DuplicatesMonitorWorkflow::~DuplicatesMonitorWorkflow() { close(); }

// Falls back to default rules when the locator, the preferences or their rules are absent, so the
// result can be used without further checks. Existing rules are taken from a detached copy of the
// preferences.
std::shared_ptr<const ExtendedScanRules> DuplicatesMonitorWorkflow::currentScanRules() const {
    const auto preferences = serviceLocator_ ? serviceLocator_->extendedPreferences() : nullptr;
    if (!preferences || !preferences->scanRules()) return ExtendedScanRules::make();
    return preferences->detachedCopy()->scanRules();
}

// Posts work that needs the open workflow. The task keeps the workflow alive until it has run, and
// the closed check is made at that moment and not when posting, so work queued before close() is
// dropped. Callers use the reference they are given and need not capture the workflow themselves.
void DuplicatesMonitorWorkflow::onScanQueue(std::function<void(DuplicatesMonitorWorkflow&)> work) {
    scanQueue_->execute([self = shared_from_this(), work = std::move(work)] {
        if (!self->isClosed()) work(*self);
    });
}

// --- Control

void DuplicatesMonitorWorkflow::start() {
    // A closed workflow can't be started or resumed. stop() and pause() need no such test, as they
    // don't set anything going.
    if (!isClosed()) stateMachine_->start();
}
void DuplicatesMonitorWorkflow::stop() { stateMachine_->stop(); }
void DuplicatesMonitorWorkflow::pause() { stateMachine_->pause(); }
void DuplicatesMonitorWorkflow::resume() {
    if (!isClosed()) stateMachine_->resume();
}

// Shuts down for good, and the store goes last because the other parts write to it. The steps
// repeat what the stop effect does, since that effect reaches the workflow through a weak pointer,
// which no longer locks when the destructor is the caller.
void DuplicatesMonitorWorkflow::close() {
    // The exchange lets one caller through, even with several threads closing at once. The
    // destructor's call after an explicit close() ends here.
    if (closed_.exchange(true)) return;
    if (stateMachine_) stateMachine_->stop();
    endObservations(true);
    if (fileSystemMonitor_) fileSystemMonitor_->stop();
    if (scanService_) scanService_->stopScanning();
    // Posted, not waited for: close() may run on the scan queue itself.
    if (rescanScheduler_) scanQueue_->execute([scheduler = rescanScheduler_] { scheduler->cancelDelays(); });
    storage_->close();
}

bool DuplicatesMonitorWorkflow::isReviewing() const {
    std::lock_guard lock(reviewMutex_);
    return isReviewing_;
}

// Counts a review as one ongoing operation and pauses the monitor for its length. Only a change of
// the flag touches the count: two reviews opened in a row and one finish give +1 and then -1. The
// pause and resume come after the lock is released, so the state machine never runs under
// reviewMutex_ here.
void DuplicatesMonitorWorkflow::setReviewing(bool reviewing) {
    {
        std::lock_guard lock(reviewMutex_);
        if (!isReviewing_ && reviewing) {
            reviewCounted_ = storage_->crashHandler().incrementOngoingOperationsCount();
        } else if (isReviewing_ && !reviewing) {
            // reviewCounted_ remembers whether the increment succeeded, so a count that was never
            // raised is not lowered.
            if (reviewCounted_) storage_->crashHandler().decrementOngoingOperationsCount();
            reviewCounted_ = false;
        }
        isReviewing_ = reviewing;
    }
    if (reviewing) {
        pause();
    } else {
        // The store finishes the review before the monitor resumes, so resumed work comes after
        // the review's closing step has been asked for.
        storage_->finishReview();
        resume();
    }
}

void DuplicatesMonitorWorkflow::canPerformHeavyActivitiesDidChange() {
    // On the scan queue, where the full rescan's flag is tested and set, so two calls start one.
    onScanQueue([](DuplicatesMonitorWorkflow& self) {
        // The full rescan happens once per workflow. The flag is set inside
        // rescanMonitoredLocations and only if some location had been scanned before, so a call
        // that finds none leaves a later one free to try again.
        if (self.canPerformHeavyActivities() && self.state() != State::off && !self.didRescanAllLocations()) {
            self.rescanMonitoredLocations(true);
        }
    });
}

void DuplicatesMonitorWorkflow::scanRulesDidChange() {
    {
        std::lock_guard lock(observationMutex_);
        // The flag is raised by starting and lowered by stopping or closing. A pause leaves it up,
        // so rules changed during a pause still reach the scan service.
        if (!observesRules_) return;
    }
    scanService_->setScanRules(currentScanRules());
    // The watcher is set up afresh: the rules may have added or dropped ignored folders. Also while
    // scanning, when the watcher runs just the same.
    if (isRunning()) {
        onScanQueue([](DuplicatesMonitorWorkflow& self) {
            // The state is tested again because a pause or stop may have come between posting and
            // running. The locations are read here for the same reason: the task uses those stored
            // now.
            if (self.isRunning()) self.updateMonitoredURLs(self.storage_->scanLocations());
        });
    }
}

void DuplicatesMonitorWorkflow::autoselectionRulesDidChange() {
    {
        std::lock_guard lock(observationMutex_);
        if (!observesRules_) return;
    }
    const auto preferences = serviceLocator_ ? serviceLocator_->extendedPreferences() : nullptr;
    // Default rules stand in when there are no preferences or they hold no rules, so the store
    // gets a usable object in either case.
    std::shared_ptr<const ExtendedAutoselectionRules> rules =
        preferences && preferences->autoselectionRules() ? preferences->detachedCopy()->autoselectionRules() : ExtendedAutoselectionRules::make();
    storage_->setAutoselectionRules(std::move(rules));
}

// --- Observations (scan queue)

void DuplicatesMonitorWorkflow::observeLocations() {
    std::weak_ptr<DuplicatesMonitorWorkflow> weak = weak_from_this();
    // Asking for the initial value means the handler can run before observe() returns. It takes
    // observationMutex_ itself, so the lock is taken only afterwards, to put the subscription in
    // place.
    auto subscription = storage_->observe(DuplicatesMonitorStateStorage::kMonitoredLocationsKey,
                                          kv::kObserveInitial | kv::kObserveNew | kv::kObserveOld, [weak](const kv::Change& change) {
                                              auto self = weak.lock();
                                              if (!self) return;
                                              auto locations = change.newValue.as<std::vector<MonitoredLocationInfoPtr>>();
                                              self->monitoredLocationsDidChange(locations.value_or(std::vector<MonitoredLocationInfoPtr>{}));
                                          });
    std::lock_guard lock(observationMutex_);
    // The swap leaves the previous subscription in the local variable. That was declared before
    // the lock, so it is destroyed after the mutex has been released.
    std::swap(scanLocationsObserver_, subscription);
}

// Feeds the scan service's scanning flag to the state machine. The initial value brings the
// machine up to date even if a scan began before the subscription, and a value of another type
// counts as not scanning.
void DuplicatesMonitorWorkflow::observeScanning() {
    std::weak_ptr<DuplicatesMonitorWorkflow> weak = weak_from_this();
    auto subscription = scanService_->observe(DuplicatesMonitorScanService::kIsScanningKey,
                                              kv::kObserveInitial | kv::kObserveNew | kv::kObserveOld, [weak](const kv::Change& change) {
                                                  if (auto self = weak.lock()) {
                                                      self->stateMachine_->scanningDidChange(change.newValue.as<bool>().value_or(false));
                                                  }
                                              });
    std::lock_guard lock(observationMutex_);
    std::swap(scanningObserver_, subscription);
}

void DuplicatesMonitorWorkflow::monitoredLocationsDidChange(const std::vector<MonitoredLocationInfoPtr>& locations) {
    std::vector<ScanLocationPtr> scanLocations;
    for (const auto& location : locations) {
        if (location) scanLocations.push_back(location->scanLocation());
    }
    {
        // The new access is begun before the old one ends, so a location in both never loses it.
        // A notice still on its way when the monitor paused or stopped takes nothing: the access
        // held over a pause stays as it was, and a stop gave it all back.
        if (!isRunning()) return;
        ScopedLocationsAccess access(scanLocations, TZURLsAccessController::defaultURLsAccessController());
        std::lock_guard lock(observationMutex_);
        // Tested again under the lock that endObservations takes to release the access. Either the
        // close is seen here and nothing is stored, or the access is stored first and the release
        // that follows gives it back.
        if (isClosed() || !isRunning()) return;
        locationsAccess_ = std::move(access);
    }
    // The watcher is set from the locations stored when the task runs, not from this notice's
    // list. Several notices in quick succession therefore end with the newest state.
    onScanQueue([](DuplicatesMonitorWorkflow& self) { self.updateMonitoredURLs(self.storage_->scanLocations()); });
}

// Reconfigures the watcher while it is stopped. With no locations it simply stays stopped.
void DuplicatesMonitorWorkflow::updateMonitoredURLs(const std::vector<ScanLocationPtr>& locations) {
    fileSystemMonitor_->stop();
    if (locations.empty()) return;
    FileSystemCombinedMonitor::Configuration configuration;
    for (const auto& location : locations) {
        if (!location || !location->url()) continue;
        std::error_code error;
        // Locations that aren't existing folders, such as one on a volume not mounted now, are
        // left out of the watch but stay in the store.
        if (std::filesystem::is_directory(location->url()->path(), error)) configuration.urlsToObserve.insert(*location->url());
    }
    for (const auto& ignored : scanService_->ignoredURLs()) configuration.urlsToIgnore.insert(ignored);
    fileSystemMonitor_->setConfiguration(std::move(configuration));
    startWatcher();
}

// Scanning counts as running, because the watcher keeps working during a scan. The state is read
// once so that both comparisons see the same value.
bool DuplicatesMonitorWorkflow::isRunning() const {
    const auto now = state();
    return now == State::monitoring || now == State::scanning;
}

void DuplicatesMonitorWorkflow::startWatcher() {
    // A late locations notice must not bring the watcher back while paused or off: the pause or
    // stop that ended it has already run.
    if (!isRunning()) return;
    fileSystemMonitor_->start();
    // A close() on another thread since the check stopped the watcher before this start.
    if (isClosed()) fileSystemMonitor_->stop();
}

// Runs when the monitor is started, as opposed to resumed. The initial locations notice configures
// the watcher, and the first rescan is posted to the scan queue behind it.
void DuplicatesMonitorWorkflow::startObserving() {
    if (isClosed()) return;
    observeLocations();
    startWatcher();
    onScanQueue([](DuplicatesMonitorWorkflow& self) {
        // If heavy work is allowed now, the start itself does the full rescan; otherwise it is
        // narrowed to the folders chosen earlier, and canPerformHeavyActivitiesDidChange can make
        // up for it.
        self.rescanMonitoredLocations(self.canPerformHeavyActivities());
        std::weak_ptr<DuplicatesMonitorWorkflow> weak = self.weak_from_this();
        // Every file the store knows is checked again once the monitor runs.
        self.storage_->duplicatePaths(std::nullopt, [weak](std::vector<std::filesystem::path> paths) {
            if (auto workflow = weak.lock()) {
                workflow->onScanQueue([paths = std::move(paths)](DuplicatesMonitorWorkflow& w) {
                    w.rescanScheduler_->enqueueRescan(paths, false);
                });
            }
        });
    });
    observeScanning();
    {
        std::lock_guard lock(observationMutex_);
        // Has to be set before the call below, which returns at once while the flag is down.
        observesRules_ = true;
    }
    autoselectionRulesDidChange();
}

// Passing false keeps the access to the locations and the interest in rule changes over the pause.
// Scanning is paused and not stopped, so resumeObserving can take it up again.
void DuplicatesMonitorWorkflow::pauseObserving() {
    endObservations(false);
    fileSystemMonitor_->stop();
    scanService_->pauseScanning();
}

void DuplicatesMonitorWorkflow::endObservations(bool all) {
    // Cancelled outside the lock: a notice being delivered holds the observed object's lock and
    // takes this one.
    kv::Subscription locations;
    kv::Subscription scanning;
    {
        std::lock_guard lock(observationMutex_);
        // Swapping with empty subscriptions takes them out of the members, so a second call finds
        // nothing to cancel and does no harm.
        std::swap(locations, scanLocationsObserver_);
        std::swap(scanning, scanningObserver_);
        if (all) {
            observesRules_ = false;
            locationsAccess_.release();
        }
    }
    locations.cancel();
    scanning.cancel();
}

// Subscribing again delivers the current locations at once, so changes made during the pause reach
// the watcher. Unlike a start, this asks for no rescan of the stored locations.
void DuplicatesMonitorWorkflow::resumeObserving() {
    if (isClosed()) return;
    observeLocations();
    startWatcher();
    observeScanning();
    scanService_->resumeScanning();
}

// Gives back the access to the locations and drops the interest in rule changes, both of which a
// pause keeps.
void DuplicatesMonitorWorkflow::stopObserving() {
    endObservations(true);
    fileSystemMonitor_->stop();
    scanService_->stopScanning();
}

std::vector<FileUrl> DuplicatesMonitorWorkflow::accessedLocations() const {
    std::lock_guard lock(observationMutex_);
    return locationsAccess_.urls();
}

// --- Locations

void DuplicatesMonitorWorkflow::rescanMonitoredLocations(bool fully) {
    const auto locations = storage_->monitoredLocations();
    if (locations.empty()) return;
    std::weak_ptr<DuplicatesMonitorWorkflow> weak = weak_from_this();
    std::vector<ScanLocationPtr> scanned;
    for (const auto& location : locations) {
        if (location->wasInitiallyScanned()) {
            scanned.push_back(location->scanLocation());
            continue;
        }
        // Its add scans it already, with the add's findings: a scan here would take the groups
        // without them.
        if (isBeingAdded(*location->scanLocation())) continue;
        scanService_->scan({location->scanLocation()}, std::nullopt, true, false, DuplicatesMonitorScanService::Priority::userInitiated)
            .onSuccess(scanQueue_, [self = shared_from_this(), location] {
                if (self->isClosed()) return;
                self->storage_->markLocationInitiallyScanned(location);
                self->updateFoldersToMonitor();
            });
    }
    if (scanned.empty()) return;
    std::optional<UrlSet> changedURLs;
    if (fully) {
        // Set when the full scan is requested, not when it ends, so a second request in the
        // meantime does not start another.
        didRescanAllLocations_.store(true);
    } else {
        // The scan queue may wait for the store's queue; never the other way round.
        std::vector<FileUrl> urls;
        storage_->privateManagedObjectContext()->performAndWait([&] { urls = storage_->urlsToMonitor(); });
        // A missing set means no limit, while an empty one is still a limit; the optional must not
        // be left unset for a narrowed rescan.
        changedURLs = UrlSet(urls.begin(), urls.end());
    }
    scanService_->scan(scanned, changedURLs, true, true, DuplicatesMonitorScanService::Priority::userInitiated)
        .onSuccess(scanQueue_, [self = shared_from_this()] {
            if (!self->isClosed()) self->updateFoldersToMonitor();
        });
}

// Delivers the completion on the main executor, then goes the same way as the other overload. The
// wrapper is never empty, so the test for an empty completion has to be made inside it.
void DuplicatesMonitorWorkflow::add(const std::vector<ScanLocationPtr>& locations,
                                    std::shared_ptr<const EquivalenceCandidatesStorage> candidates, std::optional<UrlSet> cleanedURLs,
                                    bool /*shouldNotifyUser*/, bool wasAddedManually, Completion completion) {
    auto onMain = [completion = std::move(completion)]() mutable {
        if (completion) dispatch::mainExecutor()->execute(std::move(completion));
    };
    addLocations(locations, std::move(candidates), std::move(cleanedURLs), wasAddedManually, std::move(onMain));
}

void DuplicatesMonitorWorkflow::add(const std::vector<ScanLocationPtr>& locations,
                                    std::shared_ptr<const EquivalenceCandidatesStorage> candidates, std::optional<UrlSet> cleanedURLs,
                                    bool wasAddedManually, Completion completion) {
    // Here the completion is not moved to the main thread: it is handed to the store, or called
    // directly on the caller's thread when there are no locations.
    addLocations(locations, std::move(candidates), std::move(cleanedURLs), wasAddedManually, std::move(completion));
}

void DuplicatesMonitorWorkflow::addLocations(const std::vector<ScanLocationPtr>& locations,
                                             std::shared_ptr<const EquivalenceCandidatesStorage> candidates,
                                             std::optional<UrlSet> cleanedURLs, bool wasAddedManually, Completion stored) {
    // Counted before the store can hold them: a rescan of the stored locations in between would
    // scan a new one itself, without the add's findings.
    const auto unique = uniqueLocations(locations);
    {
        std::lock_guard lock(addingMutex_);
        // A count and not a flag, because the same location may be added again before the first
        // add ends. Each add raises it by one and lowers it by one through finishAdding.
        for (const auto& location : unique) ++addingLocations_[location->path()];
    }
    if (!locations.empty()) {
        storage_->perform(Execution::async, [storage = storage_, locations, wasAddedManually, stored = std::move(stored)] {
            storage->addMonitoredLocations(locations, wasAddedManually, stored);
        });
    } else if (stored) {
        stored();
    }
    // Ready candidates replace the scan: they are imported, and the locations then count as
    // initially scanned.
    if (candidates) {
        scanService_->importCandidates(std::move(candidates), std::move(cleanedURLs))
            .onComplete(scanQueue_, [self = shared_from_this(), unique](const Result<void>& imported) {
                // Done before the result is looked at. A failed import must also end the adding,
                // or rescans would go on skipping these locations.
                for (const auto& location : unique) self->finishAdding(*location);
                if (!imported.ok() || self->isClosed()) return;
                self->storage_->perform(Execution::async, [storage = self->storage_, unique] { storage->markLocationsInitiallyScanned(unique); });
                self->updateFoldersToMonitor();
            });
        return;
    }
    scanQueue_->execute([self = shared_from_this(), unique, wasAddedManually] {
        if (self->isClosed()) return;
        // Findings are produced only for locations added by hand. The last argument makes each
        // scan lower the count raised above.
        self->scan(unique, true, wasAddedManually, true, true);
    });
}

// Asked by rescanMonitoredLocations to leave a location to the add that is already dealing with
// it.
bool DuplicatesMonitorWorkflow::isBeingAdded(const ScanLocation& location) const {
    std::lock_guard lock(addingMutex_);
    return addingLocations_.contains(location.path());
}

// With two adds of one path the count goes 2, 1, 0, and the entry is erased at 0, since
// isBeingAdded goes by the entry's presence. An unknown path is ignored.
void DuplicatesMonitorWorkflow::finishAdding(const ScanLocation& location) {
    std::lock_guard lock(addingMutex_);
    const auto found = addingLocations_.find(location.path());
    if (found != addingLocations_.end() && --found->second == 0) addingLocations_.erase(found);
}

void DuplicatesMonitorWorkflow::scan(const std::vector<ScanLocationPtr>& locations, bool recursively,
                                     bool canGenerateRecentDuplicates, bool updatesFoldersWhenDone) {
    // A scan asked for from outside raised no adding count, so it must not lower one.
    scan(locations, recursively, canGenerateRecentDuplicates, updatesFoldersWhenDone, false);
}

void DuplicatesMonitorWorkflow::scan(const std::vector<ScanLocationPtr>& locations, bool recursively, bool canGenerateRecentDuplicates,
                                     bool updatesFoldersWhenDone, bool endsAdding) {
    // One request per location, so each is marked and finished by its own result and a failure
    // doesn't hold back the others.
    for (const auto& location : uniqueLocations(locations)) {
        scanService_->scan({location}, std::nullopt, recursively, canGenerateRecentDuplicates,
                           DuplicatesMonitorScanService::Priority::userInitiated)
            .onComplete(scanQueue_, [self = shared_from_this(), location, updatesFoldersWhenDone, endsAdding](const Result<void>& scanned) {
                // Comes before the check for failure or closing, so the count is lowered however
                // the scan ended.
                if (endsAdding) self->finishAdding(*location);
                if (!scanned.ok() || self->isClosed()) return;
                self->storage_->perform(Execution::async, [storage = self->storage_, location] { storage->markLocationsInitiallyScanned({location}); });
                if (updatesFoldersWhenDone) self->updateFoldersToMonitor();
            });
    }
}

// Chooses the folders to keep from what the matcher holds now, evicts nodes outside them and saves
// the choice. rescanMonitoredLocations reads that saved choice to narrow its next rescan.
void DuplicatesMonitorWorkflow::updateFoldersToMonitor() {
    const auto provider = scanService_->equivalenceCandidatesProvider();
    if (!provider) return;
    // A copy of the map, so the ranking and the loop below work on one fixed picture of the nodes.
    const NodeByPath nodesByPath = provider->nodeByPath();
    std::unordered_set<std::string> junkPaths;
    // The wait makes it sound to fill a local set by reference: the block has finished before
    // junkPaths is used.
    storage_->privateManagedObjectContext()->performAndWait([&] {
        for (const auto& path : storage_->duplicatePaths()) junkPaths.insert(path.native());
    });
    const auto chosen = monitorURLSelector_.selectPaths(nodesByPath, junkPaths);

    // Leaving the matcher is not leaving the disk: evictions keep the stored copies and findings.
    UrlSet evicted;
    for (const auto& [path, node] : nodesByPath) {
        // A node stays if its direct parent was chosen. With /a/b as the one chosen folder,
        // /a/b/x.txt stays and /a/b/c/y.txt goes, as its parent is /a/b/c.
        if (!chosen.contains(parentPathOf(path))) evicted.insert(FileUrl(path));
    }
    if (!evicted.empty()) scanService_->evictNodes(evicted);

    std::vector<FileUrl> folders;
    folders.reserve(chosen.size());
    for (const auto& path : chosen) folders.push_back(FileUrl(path, true));
    // Nothing here depends on the saved result, so this is posted without waiting.
    storage_->privateManagedObjectContext()->perform([storage = storage_, folders = std::move(folders)] { storage->setURLsToMonitor(folders); });

    const bool debug = options_.isDebugMode ? options_.isDebugMode() : TZIsDebugMode();
    if (debug) writeDebugRecord(chosen);
}

void DuplicatesMonitorWorkflow::writeDebugRecord(const std::unordered_set<std::string>& chosen) const {
    const auto mixed = serviceLocator_ ? serviceLocator_->mixedPreferences() : nullptr;
    std::vector<std::string> first;
    for (const auto& path : chosen) {
        // The set has no order, so the paths recorded are 100 arbitrary ones and not the best
        // ranked. The total is recorded beside them.
        if (first.size() == 100) break;
        first.push_back(path);
    }
    std::map<std::string, defaults::PropertyValue> record{
        {"limit", defaults::PropertyValue::from(std::int64_t(mixed ? mixed->duplicatesMonitorNodeLimit() : 100000))},
        {"total folders count", defaults::PropertyValue::from(std::int64_t(chosen.size()))},
        {"first 100 folders", defaults::PropertyValue::from(first)},
    };
    const auto defaults = options_.defaults ? options_.defaults : defaults::UserDefaults::standard();
    (void)defaults->set(kFoldersToMonitorKey, defaults::PropertyValue::from(record));
}

// --- Rescans (scan queue)

void DuplicatesMonitorWorkflow::handle(const FileSystemEvent& event) {
    if (!isClosed()) rescanScheduler_->handle(event);
}

void DuplicatesMonitorWorkflow::handleNonRecursiveChange(const FileUrl& folder) {
    if (!isClosed()) rescanScheduler_->handleNonRecursiveChange(folder);
}

// Paths that are folders are walked as deep as the caller asks. Changed files are handled through
// their parent folders, which are never walked recursively, whatever the flag says. Both run at
// background priority, unlike scans of added locations.
void DuplicatesMonitorWorkflow::rescan(const UrlSet& urls, bool recursively) {
    const auto targets = collectRescanTargets(urls);
    if (!targets.folders.empty()) {
        (void)scanService_->scan(targets.folders, std::nullopt, recursively, true, DuplicatesMonitorScanService::Priority::background);
    }
    if (!targets.foldersOfFiles.empty()) {
        (void)scanService_->scan(targets.foldersOfFiles, std::nullopt, false, true, DuplicatesMonitorScanService::Priority::background);
    }
}

// Splits the paths by what is on disk now, not by how the URL was written. Folders become
// locations themselves, files are replaced by their parent folder, and a path for which the scan
// service makes no location is left out.
DuplicatesMonitorWorkflow::RescanTargets DuplicatesMonitorWorkflow::collectRescanTargets(const UrlSet& urls) {
    std::vector<ScanLocationPtr> locations;
    std::vector<ScanLocationPtr> fileFolders;
    std::unordered_set<std::string> walkedFolders;
    const fs::FileOps fileOps;
    for (const auto& url : urls) {
        const auto stated = fileOps.stat(url.path());
        // Gone: its removal is the refused paths' business.
        if (!stated.ok()) continue;
        if (stated->isDirectory()) {
            if (auto location = scanService_->makeScanLocation(FileUrl(url.path(), true))) locations.push_back(*location);
            continue;
        }
        // A file outside the scanned locations is ignored, so its folder isn't walked either.
        if (!scanService_->scanLocationContaining(url)) continue;
        // A changed file is matched through a walk of its folder alone (not of the folder's
        // sub-folders): only a walk gives its node the identity its digest is read against, and
        // without a digest the store cannot key the file's group.
        const auto folder = FileUrl(url.path().parent_path(), true);
        // Ten changed files in one folder lead to a single walk of it.
        if (!walkedFolders.insert(folder.native()).second) continue;
        if (auto location = scanService_->makeScanLocation(folder)) fileFolders.push_back(*location);
    }
    return {std::move(locations), std::move(fileFolders)};
}

// Removes vanished paths from both places that know them. The store does so later on its own
// queue, where removeDuplicates must run, and the matcher's nodes are removed at once.
void DuplicatesMonitorWorkflow::removeInvalidURLs(const UrlSet& urls) {
    std::vector<FileUrl> list(urls.begin(), urls.end());
    storage_->perform(Execution::async, [storage = storage_, list] { storage->removeDuplicates(list); });
    NodePathSet paths;
    for (const auto& url : urls) paths.insert(url.native());
    if (const auto& provider = scanService_->equivalenceCandidatesProvider()) provider->removeNodes(paths);
}

// Looks up the stored copies below a folder and queues them for another check. The answer may
// arrive on another queue, so the scheduler is reached through the scan queue, and a workflow that
// has gone by then is simply skipped.
void DuplicatesMonitorWorkflow::recheckStoredPathsBelow(const std::filesystem::path& folder) {
    std::weak_ptr<DuplicatesMonitorWorkflow> weak = weak_from_this();
    storage_->duplicatePaths(folder, [weak](std::vector<std::filesystem::path> paths) {
        if (auto self = weak.lock()) {
            self->onScanQueue([paths = std::move(paths)](DuplicatesMonitorWorkflow& w) { w.rescanScheduler_->enqueueRescan(paths, false); });
        }
    });
}

// --- Actions on findings

void DuplicatesMonitorWorkflow::clean(const RecentDuplicate& recentDuplicate, FindingCompletion completion) {
    // Cleaning, putting back, ignoring and unignoring go straight to the store, without pausing
    // the monitor or touching the review flag.
    storage_->clean(recentDuplicate, std::move(completion));
}
void DuplicatesMonitorWorkflow::putBack(const RecentDuplicate& recentDuplicate, FindingCompletion completion) {
    storage_->putBack(recentDuplicate, std::move(completion));
}
void DuplicatesMonitorWorkflow::ignore(const RecentDuplicate& recentDuplicate, FindingCompletion completion) {
    storage_->ignore(recentDuplicate, std::move(completion));
}
void DuplicatesMonitorWorkflow::unignore(const RecentDuplicate& recentDuplicate, FindingCompletion completion) {
    storage_->unignore(recentDuplicate, std::move(completion));
}
void DuplicatesMonitorWorkflow::reviewAllRecentDuplicates(ReviewCompletion completion) {
    // The monitor is paused before the findings are asked for. The review stays open after the
    // completion has run, until finishReview() is called.
    setReviewing(true);
    storage_->reviewAllRecentDuplicates(std::move(completion));
}
void DuplicatesMonitorWorkflow::reviewRecentDuplicate(const objectstore::ObjectID& id, ReviewCompletion completion) {
    setReviewing(true);
    storage_->reviewRecentDuplicates({id}, std::move(completion));
}
void DuplicatesMonitorWorkflow::reviewRecentDuplicates(const std::vector<objectstore::ObjectID>& ids, ReviewCompletion completion) {
    setReviewing(true);
    storage_->reviewRecentDuplicates(ids, std::move(completion));
}
// Resumes the monitor even if no review was open, as setReviewing tests for a change only when it
// counts operations.
void DuplicatesMonitorWorkflow::finishReview() { setReviewing(false); }

}  // namespace quorin
