#pragma once
// Monitors over a temporary tree watched through a hub of its own, and observers that keep what
// they were told and on which queue. Waits are bounded (TreeWatcherFixture.h's patience), so a
// lost change fails a test instead of hanging it.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemCombinedMonitor.h"
#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemMonitor.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/inotify/tests/TreeWatcherFixture.h"

namespace quorin::monitortest {

using inotify::testing::eventually;
using inotify::testing::HeldReader;
using inotify::testing::kPatience;
using inotify::testing::settle;

constexpr std::uint32_t kFileCreated = inotify::TreeFlag::kIsFile | inotify::TreeFlag::kCreated;

// Items appended from any thread, waited for by the test.
template <typename Item>
class Recorded {
public:
    void push(Item item) {
        std::lock_guard guard(lock_);
        items_.push_back(std::move(item));
        changed_.notify_all();
    }
    bool waitFor(const std::function<bool(const std::vector<Item>&)>& done) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, kPatience, [&] { return done(items_); });
    }
    std::vector<Item> items() const {
        std::lock_guard guard(lock_);
        return items_;
    }
    std::size_t count() const {
        std::lock_guard guard(lock_);
        return items_.size();
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Item> items_;
};

// Told by a FileSystemMonitor; notes whether each event came on the monitor's queue.
class EventRecorder : public FileSystemEventObserver {
public:
    explicit EventRecorder(std::shared_ptr<dispatch::SerialQueue> queue) : queue_(std::move(queue)) {}

    void handle(const FileSystemEvent& event) override {
        if (!queue_->isCurrent()) offQueue_.fetch_add(1);
        if (react) react(event);
        events.push(event);
    }

    // Set before the monitor starts; runs on the monitor's queue.
    std::function<void(const FileSystemEvent&)> react;
    Recorded<FileSystemEvent> events;
    int offQueue() const { return offQueue_.load(); }

    bool waitForEvent(const std::filesystem::path& path, std::uint32_t flags) {
        return events.waitFor([&](const auto& events) { return contains(events, path, flags); });
    }
    static bool contains(const std::vector<FileSystemEvent>& events, const std::filesystem::path& path, std::uint32_t flags) {
        return std::any_of(events.begin(), events.end(), [&](const FileSystemEvent& event) {
            return event.path == path && event.change == FileSystemChange::fromEventFlags(flags);
        });
    }

private:
    const std::shared_ptr<dispatch::SerialQueue> queue_;
    std::atomic<int> offQueue_{0};
};

// One notice of a combined monitor, with where it ran.
struct Notice {
    bool recursive = false;  // handle(event:); else handleNonRecursiveChange(at:)
    std::filesystem::path path;
    FileSystemChange change;
    bool onOwnQueue = false;
    bool onMonitorQueue = false;
};

// Told by a FileSystemCombinedMonitor on a serial queue of its own.
class NoticeRecorder : public FileSystemCombinedMonitorObserver {
public:
    NoticeRecorder() : queue_(dispatch::SerialQueue::create("test.monitor-observer")) {}

    // The queue the notices must never run on.
    void setMonitorQueue(std::shared_ptr<dispatch::SerialQueue> queue) { monitorQueue_ = std::move(queue); }

    dispatch::ExecutorPtr callbackQueue() const override { return queue_; }
    void handle(const FileSystemEvent& event) override { record({true, event.path, event.change}); }
    void handleNonRecursiveChange(const FileUrl& folder) override {
        EXPECT_TRUE(folder.hasDirectoryPath());
        record({false, folder.path(), {}});
    }

    Recorded<Notice> notices;
    // Returns once the notices posted so far have run.
    void drain() { ASSERT_TRUE(queue_->sync([] {}).ok()); }

    bool waitForEvent(const std::filesystem::path& path, std::uint32_t flags) {
        return notices.waitFor([&](const auto& notices) {
            return std::any_of(notices.begin(), notices.end(), [&](const Notice& notice) {
                return notice.recursive && notice.path == path && notice.change == FileSystemChange::fromEventFlags(flags);
            });
        });
    }
    bool waitForFolderChange(const std::filesystem::path& folder) {
        return notices.waitFor([&](const auto& notices) {
            return std::any_of(notices.begin(), notices.end(),
                               [&](const Notice& notice) { return !notice.recursive && notice.path == folder; });
        });
    }

private:
    void record(Notice notice) {
        notice.onOwnQueue = queue_->isCurrent();
        notice.onMonitorQueue = monitorQueue_ && monitorQueue_->isCurrent();
        notices.push(std::move(notice));
    }

    const std::shared_ptr<dispatch::SerialQueue> queue_;
    std::shared_ptr<dispatch::SerialQueue> monitorQueue_;
};

// A serial queue held: what is posted to it meanwhile waits.
class HeldQueue : public inotify::testing::HeldTasks {
public:
    explicit HeldQueue(dispatch::SerialQueue& queue)
        : HeldTasks([&queue](std::function<void()> task) { queue.execute(std::move(task)); }) {}
};

// Returns once what was posted to the queue before has run.
inline void drain(dispatch::SerialQueue& queue) {
    ASSERT_TRUE(queue.sync([] {}).ok());
}

// The tree watcher's fixture (a temporary tree, a hub of its own whose reader is joined at the end,
// `options` for the watcher) with the monitors over it.
class MonitorTreeTest : public inotify::testing::TreeWatcherTest {
public:
    ~MonitorTreeTest() override {
        monitor.reset();
        combined.reset();
    }

    FileSystemMonitor& makeMonitor(std::vector<std::string> roots, double latency = 0.0) {
        FileSystemMonitorConfiguration configuration;
        configuration.latency = latency;
        for (const auto& root : roots) configuration.monitoredPaths.push_back(dir.path() / root);
        monitor = std::make_unique<FileSystemMonitor>(configuration, options);
        return *monitor;
    }

    // A running monitor over the folders (made first), with one observer, once armed.
    std::shared_ptr<EventRecorder> startMonitor(const std::vector<std::string>& roots, double latency = 0.0) {
        for (const auto& root : roots) folder(root);
        makeMonitor(roots, latency);
        auto recorder = std::make_shared<EventRecorder>(monitor->monitoringQueue());
        monitor->add(recorder);
        monitor->start();
        settle(*hub);
        return recorder;
    }

    FileSystemCombinedMonitor& makeCombined() {
        FileSystemCombinedMonitor::Options combinedOptions;
        combinedOptions.watcher = options;
        // The per-folder blocks run on the hub's reader, in the order of its reads: a notice of a
        // change made before a later one is posted before it.
        combinedOptions.deliver = [](std::function<void()> work) { work(); };
        combined = FileSystemCombinedMonitor::create(std::move(combinedOptions));
        return *combined;
    }

    std::shared_ptr<NoticeRecorder> observe(FileSystemCombinedMonitor& monitor) {
        auto recorder = std::make_shared<NoticeRecorder>();
        recorder->setMonitorQueue(monitor.recursiveMonitor().monitoringQueue());
        monitor.add(recorder);
        return recorder;
    }

    // A running combined monitor with one observer, once armed.
    std::shared_ptr<NoticeRecorder> startCombined(const std::vector<std::string>& observed,
                                                  const std::vector<std::string>& ignored) {
        auto& monitor = makeCombined();
        auto recorder = observe(monitor);
        monitor.setConfiguration(configurationOf(observed, ignored));
        monitor.start();
        settle(*hub);
        return recorder;
    }

    FileSystemCombinedMonitor::Configuration configurationOf(const std::vector<std::string>& observed,
                                                             const std::vector<std::string>& ignored) const {
        FileSystemCombinedMonitor::Configuration configuration;
        for (const auto& name : observed) configuration.urlsToObserve.insert(FileUrl(dir.path() / name, true));
        for (const auto& name : ignored) configuration.urlsToIgnore.insert(FileUrl(dir.path() / name, true));
        return configuration;
    }

    std::unique_ptr<FileSystemMonitor> monitor;
    std::shared_ptr<FileSystemCombinedMonitor> combined;
};

}  // namespace quorin::monitortest
