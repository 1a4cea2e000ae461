/*
 * Watches a set of folders through two inner monitors and passes their notices on to weakly held
 * observers. Starting splits the configured folders into parts for the recursive monitor and
 * single folders for the per-folder one. Recursive events arrive through handle, per-folder
 * changes through a block that holds this monitor weakly; both are then posted to each live
 * observer's own queue. One lock covers the configuration, the split and the running state, but is
 * not taken when notices are forwarded.
 */
#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemCombinedMonitor.h"

#include <utility>

#include "platform/dispatch/ThreadPool.h"

namespace quorin {

namespace {

inotify::TreeWatcherOptions skippingHiddenFolders(inotify::TreeWatcherOptions options) {
    // The earlier predicate is moved into the capture before the new one is assigned over it. It
    // may be null, hence the test before the call.
    options.skipFolder = [also = std::move(options.skipFolder)](const std::filesystem::path& folder) {
        return MonitoredFolders::isHidden(folder) || (also && also(folder));
    };
    return options;
}

TZFileMonitor::Deliver deliveryOf(const FileSystemCombinedMonitor::Options& options) {
    if (options.deliver) return options.deliver;
    return [executor = dispatch::backgroundExecutor(dispatch::QoS::utility)](std::function<void()> work) {
        executor->execute(std::move(work));
    };
}

}  // namespace

const FileSystemCombinedMonitor::Configuration& FileSystemCombinedMonitor::Configuration::defaultConfiguration() {
    static const Configuration configuration;
    return configuration;
}

// Key is private, so outside code has to come through here. Shared ownership is needed because the
// monitor hands out shared and weak references to itself.
std::shared_ptr<FileSystemCombinedMonitor> FileSystemCombinedMonitor::create(Options options) {
    return std::make_shared<FileSystemCombinedMonitor>(Key{}, std::move(options));
}

// The watcher options are copied, not moved, into the first member, so the hub is still there for
// the per-folder monitor. The recursive monitor can't be made here: shared_from_this() does not
// work until construction is over.
FileSystemCombinedMonitor::FileSystemCombinedMonitor(Key, Options options)
    : watcherOptions_(skippingHiddenFolders(options.watcher)),
      configuration_(Configuration::defaultConfiguration()),
      nonRecursiveMonitor_(deliveryOf(options), options.watcher.hub) {}

FileSystemCombinedMonitor::~FileSystemCombinedMonitor() {
    // No weak reference to this monitor can be had any more, so the inner monitors' deliveries
    // that are still to come find nobody to tell. No lock: nobody else can call it now, and the
    // last reference may go on the recursive monitor's queue, inside its delivery.
    nonRecursiveMonitor_.removeAllPaths();
    if (recursiveMonitor_) recursiveMonitor_->stop();
}

void FileSystemCombinedMonitor::add(const std::shared_ptr<FileSystemCombinedMonitorObserver>& observer) {
    observers_.add(observer);
}

FileSystemCombinedMonitor::Configuration FileSystemCombinedMonitor::configuration() const {
    std::lock_guard control(controlLock_);
    return configuration_;
}

void FileSystemCombinedMonitor::setConfiguration(Configuration configuration) {
    std::lock_guard control(controlLock_);
    configuration_ = std::move(configuration);
}

bool FileSystemCombinedMonitor::isRunning() const {
    std::lock_guard control(controlLock_);
    return running_;
}

MonitoredFolders FileSystemCombinedMonitor::monitoredFolders() const {
    std::lock_guard control(controlLock_);
    // Stopping leaves folders_ filled, so the running flag decides whether the split still counts.
    return running_ ? folders_ : MonitoredFolders{};
}

FileSystemMonitor& FileSystemCombinedMonitor::recursiveMonitor() {
    std::lock_guard control(controlLock_);
    return recursiveMonitorLocked();
}

// The caller must hold controlLock_. It is not a recursive mutex, so start and stop call this and
// not recursiveMonitor(), which would lock it again.
FileSystemMonitor& FileSystemCombinedMonitor::recursiveMonitorLocked() {
    if (!recursiveMonitor_) {
        recursiveMonitor_ = std::make_unique<FileSystemMonitor>(FileSystemMonitorConfiguration::defaultConfiguration(),
                                                                watcherOptions_);
        recursiveMonitor_->add(shared_from_this());
    }
    return *recursiveMonitor_;
}

void FileSystemCombinedMonitor::start() {
    std::lock_guard control(controlLock_);
    // A configuration set while running is therefore not picked up by calling start again; the
    // split is made only on the way from stopped to running.
    if (running_) return;
    auto paths = [](const std::unordered_set<FileUrl>& urls) {
        std::vector<std::filesystem::path> paths;
        for (const auto& url : urls) paths.push_back(url.path());
        return paths;
    };
    folders_ = MonitoredFolders::split(paths(configuration_.urlsToObserve), paths(configuration_.urlsToIgnore));

    auto& recursive = recursiveMonitorLocked();
    recursive.setMonitoredPaths({folders_.recursive.begin(), folders_.recursive.end()});
    recursive.start();

    for (const auto& folder : folders_.nonRecursive) {
        const FileUrl url(folder, true);
        // The block is handed to a member of this monitor, so a strong capture could keep the
        // monitor alive through itself. Locking the weak reference keeps it alive for the length
        // of the call. The event value is dropped: observers learn which folder changed, not how.
        nonRecursiveMonitor_.startObservation(folder, TZFileMonitor::kAllEvents,
                                              [weak = weak_from_this(), url](unsigned long) {
                                                  if (auto self = weak.lock()) self->handleNonRecursiveChange(url);
                                              });
    }
    // Running even when the recursive watcher could not be made: the per-folder watches stand.
    running_ = true;
}

void FileSystemCombinedMonitor::stop() {
    std::lock_guard control(controlLock_);
    nonRecursiveMonitor_.removeAllPaths();
    // Makes the recursive monitor if there is none yet, so stopping before the first start works
    // too.
    recursiveMonitorLocked().stop();
    running_ = false;
}

// Every member of the table is an observer by its type, so none is ever left untold for not being one.
void FileSystemCombinedMonitor::handle(const FileSystemEvent& event) {
    for (auto& observer : observers_.live()) {
        // The queue is fetched first because the next line moves the observer into the block,
        // leaving the local pointer empty. Each block has its own copy of the event.
        const auto queue = observer->callbackQueue();
        queue->execute([observer = std::move(observer), event] { observer->handle(event); });
    }
}

// Same path as for recursive events, but the notice carries only the watched folder's URL.
void FileSystemCombinedMonitor::handleNonRecursiveChange(const FileUrl& folder) {
    for (auto& observer : observers_.live()) {
        const auto queue = observer->callbackQueue();
        queue->execute([observer = std::move(observer), folder] { observer->handleNonRecursiveChange(folder); });
    }
}

}  // namespace quorin
