/*
 * Takes event batches from an inotify tree watcher's reader thread, queues them and delivers them
 * event by event to weakly held observers on a serial queue. receive() appends to pending_ and
 * asks for a drain unless one is already scheduled; drain() takes batches off the front while the
 * monitor runs, and deliver() converts and hands out each event. Control calls and delivery share
 * controlLock_; pendingLock_ may be taken inside it, but not the other way round. Each effective
 * start or stop raises generation_, which tells a drain that an observer has changed the monitor
 * during its call.
 */
#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemMonitor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <utility>

#include "DuplicatesMonitor/Sources/FileSystemMonitor/WeakObserverTable.h"
#include "SpecificTools/Sources/PathsCollisionsChecker.h"
#include "platform/dispatch/DelayedWorkItem.h"
#include "platform/fs/DirectoryLister.h"

namespace quorin {

// Lives as long as the monitor, a drain task or a watcher handler holds it. The watcher is
// destroyed before the monitor lets go of it, so a handler never holds the last reference.
class FileSystemMonitor::Core : public std::enable_shared_from_this<Core> {
public:
    Core(FileSystemMonitorConfiguration configuration, inotify::TreeWatcherOptions options)
        : queue_(dispatch::SerialQueue::create(kMonitoringQueueLabel, dispatch::QoS::background)),
          configuration_(std::move(configuration)),
          options_(std::move(options)) {
        // The process-wide timer service is not owned here, so the pointer to it gets a deleter
        // that does nothing.
        timers_ = options_.timers ? options_.timers
                                  : std::shared_ptr<dispatch::TimerService>(&dispatch::TimerService::shared(),
                                                                            [](dispatch::TimerService*) {});
    }

    const std::shared_ptr<dispatch::SerialQueue>& queue() const { return queue_; }
    std::uint64_t lastEventId() const { return lastEventId_.load(); }
    bool isRunning() const { return running_.load(); }

    FileSystemMonitorConfiguration configuration() const {
        std::lock_guard control(controlLock_);
        return configuration_;
    }

    void setConfiguration(FileSystemMonitorConfiguration configuration) {
        std::lock_guard control(controlLock_);
        configuration_ = std::move(configuration);
        // startLocked() returns at once on a running monitor, so the stop must come first for new
        // paths and latency to take effect.
        if (running_) {
            stopLocked();
            startLocked();
        }
    }

    void setMonitoredPaths(std::vector<std::filesystem::path> paths) {
        // Held across the copy, the edit and the write, so a configuration set by another thread
        // in between is not overwritten; setConfiguration() locks the same recursive mutex again.
        std::lock_guard control(controlLock_);
        auto configuration = configuration_;
        configuration.monitoredPaths = std::move(paths);
        setConfiguration(std::move(configuration));
    }

    void start() {
        std::lock_guard control(controlLock_);
        startLocked();
    }

    void stop() {
        std::lock_guard control(controlLock_);
        stopLocked();
    }

    // Stops for good; returns when no handler of the watcher runs and none will.
    void shutdown() {
        // Declared outside the locked block so that the watcher is destroyed after controlLock_ is
        // released.
        std::unique_ptr<inotify::InotifyTreeWatcher> watcher;
        {
            std::lock_guard control(controlLock_);
            stopLocked();
            watcher = std::move(watcher_);
        }
    }

    inotify::TreeWatcherStats stats() const {
        std::lock_guard control(controlLock_);
        return watcher_ ? watcher_->stats() : inotify::TreeWatcherStats{};
    }

    // The table has its own lock, so adding and removing do not wait for a running delivery; an
    // observer removed during an event may still get that event.
    void add(const std::shared_ptr<FileSystemEventObserver>& observer) { observers_.add(observer); }
    void remove(const std::shared_ptr<FileSystemEventObserver>& observer) { observers_.remove(observer); }

private:
    // --- Needs controlLock_.

    void startLocked() {
        if (running_) return;
        if (!watcher_) {
            // The handler holds the core weakly, because the core owns the watcher and a strong
            // reference would close a cycle.
            auto made = inotify::InotifyTreeWatcher::create(
                [weak = weak_from_this()](const std::vector<inotify::TreeEvent>& batch) {
                    if (auto core = weak.lock()) core->receive(batch);
                },
                options_);
            if (!made.ok()) return;
            watcher_ = std::move(*made);
        }
        // Kept in normalised form, since pending event paths are compared with these roots.
        roots_.clear();
        for (const auto& path : configuration_.monitoredPaths) roots_.push_back(fs::normalRootPath(path));
        {
            std::lock_guard lock(pendingLock_);
            // A negative latency counts as 0, and 0.5 becomes half a second. The lock is needed
            // because receive() reads the value on the reader thread.
            latency_ = std::chrono::duration_cast<dispatch::Duration>(
                std::chrono::duration<double>(std::max(0.0, configuration_.latency)));
        }
        running_ = true;
        ++generation_;
        watcher_->start(roots_);
        keepPendingBelowRootsLocked();
    }

    void stopLocked() {
        if (!running_) return;
        running_ = false;
        ++generation_;
        watcher_->stop();  // what happens from now on it keeps for the next start
    }

    // Events handed over but not delivered wait for the next start; those outside its roots go,
    // as the watcher's own kept events do.
    void keepPendingBelowRootsLocked() {
        bool schedule = false;
        {
            std::lock_guard lock(pendingLock_);
            for (auto& batch : pending_) {
                std::erase_if(batch, [&](const inotify::TreeEvent& event) {
                    return std::none_of(roots_.begin(), roots_.end(),
                                        [&](const auto& root) { return pathContains(root, event.path); });
                });
            }
            // Emptied batches must go: drain() reads batch.back(), which needs at least one event.
            std::erase_if(pending_, [](const auto& batch) { return batch.empty(); });
            // A drain that ran while the monitor was stopped cleared the flag and left its batches
            // here, so a new one is needed; if one is still scheduled, it will take them.
            if (!pending_.empty() && !drainScheduled_) schedule = drainScheduled_ = true;
        }
        if (schedule) scheduleDrain(dispatch::Duration(0));
    }

    // --- The watcher's reader thread. Takes only pendingLock_: stop() holds controlLock_ while it
    // waits for this handler to return.

    void receive(const std::vector<inotify::TreeEvent>& batch) {
        // Keeps the rule that no batch in pending_ is empty, on which drain() relies.
        if (batch.empty()) return;
        dispatch::Duration delay(0);
        bool schedule = false;
        {
            std::lock_guard lock(pendingLock_);
            pending_.push_back(batch);
            if (!drainScheduled_) {
                schedule = drainScheduled_ = true;
                // With a latency of 2 s and the last drain begun at 10 s, a batch at 10.5 s waits
                // 1.5 s, while one at 13 s is past due and goes at once. Batches that arrive
                // during the wait join pending_ without moving the due time.
                if (latency_ > dispatch::Duration(0) && lastDrain_) {
                    const auto due = *lastDrain_ + latency_;
                    delay = std::max(dispatch::Duration(0), due - timers_->clock()->monotonicNow());
                }
            }
        }
        if (schedule) scheduleDrain(delay);
    }

    void scheduleDrain(dispatch::Duration delay) {
        // Held weakly, so a drain still waiting on a timer does not keep the core alive.
        auto drain = [weak = weak_from_this()] {
            if (auto core = weak.lock()) core->drain();
        };
        if (delay > dispatch::Duration(0)) {
            dispatch::asyncAfter(*timers_, delay, queue_, std::move(drain));
        } else {
            queue_->execute(std::move(drain));
        }
    }

    // --- The monitoring queue.

    void drain() {
        // Held until the drain returns, so control calls from other threads wait for it, while an
        // observer's own call on this thread re-enters the recursive lock.
        std::lock_guard control(controlLock_);
        {
            std::lock_guard lock(pendingLock_);
            // Cleared before any batch is taken, so one that arrives during the loop schedules
            // another drain; if this loop gets to it first, the later drain just finds nothing
            // pending.
            drainScheduled_ = false;
            lastDrain_ = timers_->clock()->monotonicNow();
        }
        while (running_) {
            std::vector<inotify::TreeEvent> batch;
            {
                std::lock_guard lock(pendingLock_);
                if (pending_.empty()) return;
                // Moved out so that observers run without pendingLock_ and the reader thread can
                // go on queuing.
                batch = std::move(pending_.front());
                pending_.pop_front();
            }
            // running_ alone would miss an observer that stops and restarts the monitor within one
            // call; the changed generation still ends the loop. The index moves on before the
            // observer is called, so if the second of five events brings the stop, two count as
            // delivered and three are kept.
            const auto generation = generation_;
            std::size_t delivered = 0;
            while (delivered < batch.size() && running_ && generation_ == generation) deliver(batch[delivered++]);
            if (delivered < batch.size()) {
                // An observer stopped or reconfigured the monitor: the rest waits for a start, as
                // if it had not been handed over yet.
                batch.erase(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(delivered));
                {
                    std::lock_guard lock(pendingLock_);
                    // Goes to the front, ahead of batches that arrived later, to keep the
                    // watcher's order.
                    pending_.push_front(std::move(batch));
                }
                // A restart inside the observer filtered pending_ before this remainder was put
                // back, so it must be checked against the new roots now and given a drain if none
                // is scheduled.
                if (running_) keepPendingBelowRootsLocked();
                return;
            }
            // Set only after a whole batch, so an observer that asks during delivery still sees
            // the previous value, and an interrupted batch leaves it unchanged.
            lastEventId_ = batch.back().identifier;
        }
    }

    void deliver(const inotify::TreeEvent& raw) {
        const FileSystemEvent event(raw.identifier, raw.path, FileSystemChange::fromEventFlags(raw.flags));
        // The snapshot holds strong references, so an observer released elsewhere during this
        // event stays alive until the loop ends.
        for (const auto& observer : observers_.live()) observer->handle(event);
    }

    const std::shared_ptr<dispatch::SerialQueue> queue_;
    std::shared_ptr<dispatch::TimerService> timers_;

    // Held by every control call and while observers run; recursive so an observer may call them.
    mutable std::recursive_mutex controlLock_;
    FileSystemMonitorConfiguration configuration_;  // guarded by controlLock_
    const inotify::TreeWatcherOptions options_;
    std::unique_ptr<inotify::InotifyTreeWatcher> watcher_;  // guarded by controlLock_
    std::vector<std::filesystem::path> roots_;             // guarded by controlLock_: the last start's
    // Atomic so that isRunning() can read it without waiting for controlLock_, which a delivery
    // may hold.
    std::atomic<bool> running_{false};                      // written under controlLock_
    std::uint64_t generation_ = 0;                          // guarded by controlLock_
    std::atomic<std::uint64_t> lastEventId_{kEventIdSinceNow};

    std::mutex pendingLock_;
    std::deque<std::vector<inotify::TreeEvent>> pending_;  // guarded by pendingLock_
    bool drainScheduled_ = false;                           // guarded by pendingLock_
    dispatch::Duration latency_{0};                         // guarded by pendingLock_
    std::optional<dispatch::MonotonicTime> lastDrain_;      // guarded by pendingLock_

    WeakObserverTable<FileSystemEventObserver> observers_;
};

FileSystemMonitor::FileSystemMonitor(FileSystemMonitorConfiguration configuration, inotify::TreeWatcherOptions watcher)
    : core_(std::make_shared<Core>(std::move(configuration), std::move(watcher))) {}

FileSystemMonitor::~FileSystemMonitor() {
    // When an observer destroys the monitor, the drain that called it still holds the core, so it
    // can finish its loop and see that it was stopped.
    core_->shutdown();
}

const std::shared_ptr<dispatch::SerialQueue>& FileSystemMonitor::monitoringQueue() const {
    return core_->queue();
}

std::uint64_t FileSystemMonitor::lastEventId() const {
    return core_->lastEventId();
}

FileSystemMonitorConfiguration FileSystemMonitor::configuration() const {
    return core_->configuration();
}

void FileSystemMonitor::setConfiguration(FileSystemMonitorConfiguration configuration) {
    core_->setConfiguration(std::move(configuration));
}

std::vector<std::filesystem::path> FileSystemMonitor::monitoredPaths() const {
    return core_->configuration().monitoredPaths;
}

void FileSystemMonitor::setMonitoredPaths(std::vector<std::filesystem::path> paths) {
    core_->setMonitoredPaths(std::move(paths));
}

void FileSystemMonitor::add(const std::shared_ptr<FileSystemEventObserver>& observer) {
    core_->add(observer);
}

void FileSystemMonitor::remove(const std::shared_ptr<FileSystemEventObserver>& observer) {
    core_->remove(observer);
}

void FileSystemMonitor::start() {
    core_->start();
}

bool FileSystemMonitor::isRunning() const {
    return core_->isRunning();
}

void FileSystemMonitor::stop() {
    core_->stop();
}

inotify::TreeWatcherStats FileSystemMonitor::stats() const {
    return core_->stats();
}

}  // namespace quorin
