#pragma once
// FileSystemCombinedMonitor: watches folders recursively less the folders excluded from them. The
// watched area is split around the excluded folders (MonitoredFolders): the parts without an
// excluded folder go to one recursive FileSystemMonitor, the folders on the way to an excluded
// folder are watched one by one by a TZFileMonitor. Both kinds of notice go to every live
// observer on its own callback queue.
//
// Guarantees
// - Nothing inside an excluded folder is watched, nor any hidden folder (the split leaves them
//   out and the recursive watcher's skipFolder names them wherever they lie).
// - A notice is posted to each observer that is alive when the change is handled; the posted block
//   holds its observer until it has run. An observer released before is not called. Observers are
//   never called on the recursive monitor's queue nor on the per-folder watcher's threads.
// - The recursive monitor lives as long as this one, so a change made while stopped below a folder
//   that the next start still streams is reported after that start; per-folder watches start
//   fresh each time.
// - start(), stop() and setConfiguration() may be called from any thread; they are serialised.
//   stop() returns when no inner monitor delivers any more (notices already posted to an
//   observer's queue still run). The last reference may go anywhere, an observer's queue or the
//   recursive monitor's included.
// Does not: watch a folder that appears later on the way to an excluded folder, or a new visible
// sub-folder of such a folder, until the next start; report its own failures (a watcher that
// cannot be made leaves the per-folder watches alone, and the monitor reports running).

#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemCombinedMonitorObserver.h"
#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemMonitor.h"
#include "DuplicatesMonitor/Sources/FileSystemMonitor/MonitoredFolders.h"
#include "DuplicatesMonitor/Sources/FileSystemMonitor/WeakObserverTable.h"
#include "base/Sources/TZFileMonitor.h"

namespace quorin {

class FileSystemCombinedMonitor : public FileSystemEventObserver,
                                  public std::enable_shared_from_this<FileSystemCombinedMonitor> {
public:
    struct Configuration {
        std::unordered_set<FileUrl> urlsToObserve;  // watched recursively, less the ignored parts
        std::unordered_set<FileUrl> urlsToIgnore;   // their contents are never watched

        // Both sets empty; made once.
        static const Configuration& defaultConfiguration();
    };

    struct Options {
        // For the recursive watcher; its hub also serves the per-folder watches. Hidden folders
        // are skipped on top of what skipFolder names.
        inotify::TreeWatcherOptions watcher;
        // Where the per-folder watcher runs its blocks; null: the background pool.
        TZFileMonitor::Deliver deliver;
    };

    // Stopped, with the default configuration.
    static std::shared_ptr<FileSystemCombinedMonitor> create(Options options = {});
    ~FileSystemCombinedMonitor() override;
    FileSystemCombinedMonitor(const FileSystemCombinedMonitor&) = delete;
    FileSystemCombinedMonitor& operator=(const FileSystemCombinedMonitor&) = delete;

    // Held weakly; one entry per object.
    void add(const std::shared_ptr<FileSystemCombinedMonitorObserver>& observer);

    Configuration configuration() const;
    // Takes effect at the next start: a new configuration needs stop(), this, start().
    void setConfiguration(Configuration configuration);

    // Splits the watched area and starts both kinds of watching; nothing when running.
    void start();
    bool isRunning() const;
    // Ends every per-folder watch and stops the recursive monitor; allowed in either state.
    void stop();

    // The split the running monitor watches; empty when stopped.
    MonitoredFolders monitoredFolders() const;
    // Made on first use with the default configuration and this monitor as its only observer.
    FileSystemMonitor& recursiveMonitor();

    // The recursive monitor's events, on its queue: forwarded to the observers.
    void handle(const FileSystemEvent& event) override;

private:
    struct Key {};

public:
    FileSystemCombinedMonitor(Key, Options options);

private:
    FileSystemMonitor& recursiveMonitorLocked();
    void handleNonRecursiveChange(const FileUrl& folder);

    const inotify::TreeWatcherOptions watcherOptions_;

    WeakObserverTable<FileSystemCombinedMonitorObserver> observers_;

    // Held by start, stop and the configuration; never while an observer's notice is handled, so
    // stop() may wait for the inner monitors' deliveries.
    mutable std::mutex controlLock_;
    Configuration configuration_;  // guarded by controlLock_
    bool running_ = false;         // guarded by controlLock_
    MonitoredFolders folders_;     // guarded by controlLock_
    std::unique_ptr<FileSystemMonitor> recursiveMonitor_;  // guarded by controlLock_
    TZFileMonitor nonRecursiveMonitor_;
};

}  // namespace quorin
