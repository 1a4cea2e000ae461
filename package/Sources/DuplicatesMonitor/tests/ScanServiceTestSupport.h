/*
 * Sets up a scan service on a serial queue of its own over a temporary folder and gives tests
 * control over its timing. A test writes files and starts a scan; the results reach
 * RecordingStore, which notes them under its mutex and either answers at once or keeps the
 * completion until released. QueueGate stalls the scan queue so that several calls pile up in
 * order, and ScanningNotices logs the changes of the scanning state. Since results can arrive on
 * other threads, tests wait with settle, drain or waitForSaves before they read them.
 */
#pragma once
// A monitor scan service over a small generated tree, with a store that records what reaches it
// and can hold its answers, and a virtual clock for the debounced save.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DuplicatesMonitor/Sources/Scan/DuplicatesMonitorScanService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/TimerService.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin::scanservicetest {

// What the scan service handed the store.
class RecordingStore final : public DuplicatesMonitorScanResultsStorage {
public:
    struct Save {
        std::vector<CandidatePtr> candidates;
        bool canGenerateRecentDuplicates = false;
    };

    std::vector<ScanLocationPtr> scanLocations() const override {
        // Gives out a copy made under the lock, so a scan can go through its list while a test
        // sets another.
        std::lock_guard lock(mutex_);
        return locations_;
    }
    std::int64_t automaticThresholdSize() const override { return threshold_.load(); }
    void saveCandidates(std::vector<CandidatePtr> candidates, bool canGenerateRecentDuplicates, Completion completion) override {
        std::unique_lock lock(mutex_);
        saves_.push_back({std::move(candidates), canGenerateRecentDuplicates});
        if (holdsCompletions_) {
            // The save is already recorded and announced here, so waitForSaves can return while
            // its completion is still held.
            held_.push_back(std::move(completion));
            changed_.notify_all();
            return;
        }
        changed_.notify_all();
        // Unlocked before the completion runs: it may call back into this store, and locking the
        // same mutex twice on one thread would deadlock.
        lock.unlock();
        if (completion) completion();
    }
    void removeVanishedDuplicates(std::vector<FileUrl> urls) override {
        std::lock_guard lock(mutex_);
        for (auto& url : urls) removed_.push_back(url.native());
        changed_.notify_all();
    }

    void setScanLocations(std::vector<ScanLocationPtr> locations) {
        std::lock_guard lock(mutex_);
        locations_ = std::move(locations);
    }
    void setAutomaticThresholdSize(std::int64_t size) { threshold_ = size; }
    void holdCompletions() {
        std::lock_guard lock(mutex_);
        // Stays on for good: releaseCompletions runs what is held but doesn't end the holding, so
        // later saves are held again.
        holdsCompletions_ = true;
    }
    // Runs the completions held so far.
    void releaseCompletions() {
        std::vector<Completion> held;
        {
            std::lock_guard lock(mutex_);
            // Swapped out so that the completions run without the lock. One that leads to another
            // save puts its completion in the new list, for the next release.
            held.swap(held_);
        }
        for (auto& completion : held) {
            if (completion) completion();
        }
    }
    std::vector<Save> saves() const {
        std::lock_guard lock(mutex_);
        return saves_;
    }
    std::vector<std::string> removed() const {
        std::lock_guard lock(mutex_);
        return removed_;
    }
    bool waitForSaves(std::size_t count) const {
        std::unique_lock lock(mutex_);
        // Counts saves since the store was made, not since the last call, and gives false after 30
        // s. A wake-up for a removal only checks the count again.
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return saves_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<ScanLocationPtr> locations_;
    std::atomic<std::int64_t> threshold_{0};
    bool holdsCompletions_ = false;
    std::vector<Completion> held_;
    std::vector<Save> saves_;
    std::vector<std::string> removed_;
};

// Blocks the scan queue until opened (at the latest when it goes), so that work queued meanwhile
// waits in order.
class QueueGate {
public:
    explicit QueueGate(dispatch::SerialQueue& queue) {
        // The block holds its own copy of the shared future, so it can still finish waiting after
        // the gate is destroyed.
        queue.execute([opened = opened_] { opened.wait(); });
    }
    // Opens also when a failed assertion leaves the test early, so the queue isn't blocked
    // forever. It doesn't wait for the queued work to run.
    ~QueueGate() { open(); }
    QueueGate(const QueueGate&) = delete;
    QueueGate& operator=(const QueueGate&) = delete;
    void open() {
        // Setting a promise twice throws, and the destructor calls this again after an explicit
        // open. The flag is a plain bool, so open belongs to one thread.
        if (isOpen_) return;
        isOpen_ = true;
        promise_.set_value();
    }

private:
    std::promise<void> promise_;
    // Made from promise_, which therefore has to be declared before it.
    std::shared_future<void> opened_ = promise_.get_future().share();
    bool isOpen_ = false;
};

// The "isScanning" notices an observer of the service gets, from any thread.
class ScanningNotices {
public:
    struct Notice {
        std::optional<bool> oldValue;
        std::optional<bool> newValue;
        // Tells whether the handler ran on the scan queue, which is held by reference and must
        // outlive this observer.
        bool onScanQueue = false;
        friend bool operator==(const Notice& a, const Notice& b) {
            // Leaves out onScanQueue, so that expected notices can be written as old and new value
            // alone.
            return a.oldValue == b.oldValue && a.newValue == b.newValue;
        }
    };

    // `lingering` keeps each handler busy a little, so that a notice sent meanwhile from another
    // thread would overlap it.
    ScanningNotices(DuplicatesMonitorScanService& service, const dispatch::SerialQueue& scanQueue,
                    std::chrono::microseconds lingering = {})
        : subscription_(service.observe(DuplicatesMonitorScanService::kIsScanningKey, kv::kObserveNew | kv::kObserveOld,
                                        [this, &scanQueue, lingering](const kv::Change& change) {
                                            // Two handlers at once would mean two notices interleaved.
                                            if (inside_.fetch_add(1) != 0) overlapped_ = true;
                                            {
                                                std::lock_guard lock(mutex_);
                                                notices_.push_back({change.oldValue.as<bool>(), change.newValue.as<bool>(),
                                                                    scanQueue.isCurrent()});
                                            }
                                            // Sleeps outside the lock but still counted in
                                            // inside_: a second handler arriving now gets 1 from
                                            // fetch_add instead of 0 and sets overlapped_.
                                            if (lingering.count() > 0) std::this_thread::sleep_for(lingering);
                                            inside_.fetch_sub(1);
                                        })) {}

    // The notices since the last call.
    std::vector<Notice> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(notices_, {});
    }
    bool overlapped() const { return overlapped_.load(); }

private:
    std::mutex mutex_;
    std::vector<Notice> notices_;
    std::atomic<int> inside_{0};
    std::atomic<bool> overlapped_{false};
    // Declared last: members are destroyed in reverse order, so the list and counters exist before
    // the first notice and outlive the subscription.
    kv::Subscription subscription_;
};

// GoogleTest finds this by argument type and prints a failed comparison as "false -> true" instead
// of raw bytes.
inline void PrintTo(const ScanningNotices::Notice& notice, std::ostream* out) {
    const auto text = [](const std::optional<bool>& value) { return value ? (*value ? "true" : "false") : "none"; };
    *out << text(notice.oldValue) << " -> " << text(notice.newValue);
}

inline std::vector<std::string> memberNames(const EquivalenceCandidateInfo& candidate) {
    std::vector<std::string> names;
    for (const auto& member : candidate.duplicateInfos()) {
        const auto location = member->nodeLocation();
        // A member without a location or URL gives an empty name, so the number of names still
        // equals the number of members.
        names.push_back(location && location->url() ? location->url()->lastPathComponent() : std::string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ScanServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = folder.path() / "watched";
        std::filesystem::create_directories(root);
        location = std::make_shared<const ScanLocation>(FileUrl(root, true), std::nullopt, root.string());
        store->setScanLocations({location});
        DuplicatesMonitorScanService::Options options;
        // Only a pointer is passed, so timers is declared before service and outlives it.
        options.timers = &timers;
        service = DuplicatesMonitorScanService::make(store, queue, ExtendedScanRules::make(), {}, options);
    }
    void TearDown() override {
        // service is still null if SetUp failed before making it. Stopping comes before draining,
        // so that the work already queued ends while the other members still exist.
        if (service) service->stopScanning();
        drain();
    }

    void write(const std::string& name, const std::string& content) const {
        const auto path = root / name;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the content is written out
        // when write returns.
        std::ofstream(path, std::ios::binary) << content;
    }
    // Everything queued on the scan queue so far has run.
    void drain() const { (void)queue->sync([] {}); }
    // The provider has handled every node and digest handed to it, and what that queued has run.
    void settle() const {
        // Work the provider finishes can queue blocks on the scan queue, and those can hand it
        // more nodes, so waiting and draining take turns three times.
        for (int round = 0; round < 3; ++round) {
            (void)service->equivalenceCandidatesProvider()->finishingReadyGroup().waitFor(std::chrono::seconds(30));
            drain();
        }
    }
    static bool finishes(const dispatch::Future<void>& future) {
        // A cancelled scan gives an error but is completed, and so counts as finished; false means
        // it was still running after 30 s.
        return future.waitFor(std::chrono::seconds(30)).ok() || future.isCompleted();
    }

    xdg::TemporaryFolder folder{"quorin-monitor-scan"};
    std::filesystem::path root;
    ScanLocationPtr location;
    std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>();
    std::shared_ptr<dispatch::SerialQueue> queue = dispatch::SerialQueue::create("monitor scan test");
    std::shared_ptr<dispatch::VirtualClock> clock = std::make_shared<dispatch::VirtualClock>();
    dispatch::TimerService timers{clock};
    std::shared_ptr<DuplicatesMonitorScanService> service;
};

}  // namespace quorin::scanservicetest
