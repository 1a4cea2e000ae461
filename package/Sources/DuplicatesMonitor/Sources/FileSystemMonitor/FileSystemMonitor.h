#pragma once
// FileSystemMonitor: watches a list of folders recursively through one inotify tree watcher and
// hands every event, as a FileSystemEvent, to weakly held observers.
//
// Guarantees
// - Observers run on the monitor's serial queue "com.quorin2.FileSystemMonitor", one event at a
//   time, in the watcher's order; the set of live observers is read afresh for each event, so one
//   added or released during a batch counts from the next event on. A released observer is not
//   called.
// - No change is lost across stop() and start(), nor across a new configuration written while
//   running (a stop and a start): the watcher keeps what happens while stopped and hands it over
//   first, and events it handed over that were not delivered yet are kept too. Only those outside
//   the paths of the next start are dropped.
// - Nothing is delivered once stop() has returned; an observer that calls stop() ends the delivery
//   after its own call, and the rest of the batch waits for the next start.
// - start(), stop(), the configuration setters and delivery are serialised: each control call
//   waits for an observer that runs (a call from an observer on the queue goes ahead). An observer
//   may stop, restart or destroy the monitor; it must not wait for a thread that is inside one of
//   those calls.
// - lastEventId() is kEventIdSinceNow until the first batch is delivered, then the identifier of
//   the last event of the last delivered batch; it lives in memory only.
// - A latency above 0 delays a batch that follows a delivery by less than the latency until that
//   much has passed since it, on the timer service of the options; after a quiet spell a batch goes
//   at once.
// - The destructor stops and waits for a delivery that runs.
// Does not: filter events by kind or by the configuration's ignored paths, report its own
// failures (a watcher that cannot be made leaves it stopped; a later start tries again).

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemEventObserver.h"
#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemMonitorConfiguration.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/inotify/InotifyTreeWatcher.h"

namespace quorin {

class FileSystemMonitor {
public:
    static constexpr std::uint64_t kEventIdSinceNow = std::numeric_limits<std::uint64_t>::max();
    static constexpr const char* kMonitoringQueueLabel = "com.quorin2.FileSystemMonitor";

    // Stopped; the watcher is made by the first start. `watcher` is handed to it (hub, budget,
    // skipped folders, timers, which also time the latency).
    explicit FileSystemMonitor(FileSystemMonitorConfiguration configuration, inotify::TreeWatcherOptions watcher = {});
    ~FileSystemMonitor();
    FileSystemMonitor(const FileSystemMonitor&) = delete;
    FileSystemMonitor& operator=(const FileSystemMonitor&) = delete;

    const std::shared_ptr<dispatch::SerialQueue>& monitoringQueue() const;
    std::uint64_t lastEventId() const;

    FileSystemMonitorConfiguration configuration() const;
    // Running, the monitor restarts with the new configuration; stopped, it only keeps it.
    void setConfiguration(FileSystemMonitorConfiguration configuration);
    std::vector<std::filesystem::path> monitoredPaths() const;
    void setMonitoredPaths(std::vector<std::filesystem::path> paths);

    // Held weakly; one entry per object.
    void add(const std::shared_ptr<FileSystemEventObserver>& observer);
    void remove(const std::shared_ptr<FileSystemEventObserver>& observer);

    void start();
    bool isRunning() const;
    void stop();

    // The watcher's counts; all zero before the first start.
    inotify::TreeWatcherStats stats() const;

    class Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace quorin
