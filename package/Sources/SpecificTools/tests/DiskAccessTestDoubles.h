#pragma once
// Stand-ins for the disk access manager's environment: disks and volumes given by the test, a
// security-scoped access that counts, and a thread that holds one session until told to end it.
// (Time comes from the dispatch layer's VirtualClock.)

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "SpecificTools/Sources/DiskAccess/DiskAccessManager.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/TimerService.h"
#include "platform/dispatch/tests/Eventually.h"
#include "platform/fs/MountTable.h"

namespace quorin::doubles {

class FakeDiskInfoProvider final : public DiskInfoProvider {
public:
    // `infos` are what allDiskInfos reports; files are placed on the volumes of `infos` and on
    // `extraVolumes` (mounted but not reported) by longest mount point.
    void set(std::vector<QNDiskInfo> infos, std::vector<std::filesystem::path> extraVolumes = {}) {
        std::vector<fs::MountEntry> entries;
        for (const auto& info : infos) {
            for (const auto& volume : info.volumeURLs()) entries.push_back(mount(volume));
        }
        for (const auto& volume : extraVolumes) entries.push_back(mount(volume));
        std::lock_guard lock(mutex_);
        infos_ = std::move(infos);
        mounts_ = fs::MountTable(std::move(entries));
    }
    std::vector<QNDiskInfo> allDiskInfos() override {
        // A slow listing (a busy sysfs) leaves a window in which a reader could come first.
        if (slowListing) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard lock(mutex_);
        return infos_;
    }
    std::atomic<bool> slowListing = false;
    std::optional<std::filesystem::path> volumeURLForFile(const std::filesystem::path& file) override {
        std::lock_guard lock(mutex_);
        const auto* found = mounts_.mountContaining(file);
        if (!found) return std::nullopt;
        return found->mountPoint;
    }

private:
    static fs::MountEntry mount(const std::filesystem::path& volume) {
        fs::MountEntry entry;
        entry.mountPoint = volume;
        return entry;
    }
    std::mutex mutex_;
    std::vector<QNDiskInfo> infos_;
    fs::MountTable mounts_;
};

// The process's timer service on the system clock, borrowed (it is never destroyed).
inline std::shared_ptr<dispatch::TimerService> systemTimers() {
    return std::shared_ptr<dispatch::TimerService>(&dispatch::TimerService::shared(), [](dispatch::TimerService*) {});
}

class CountingSecureScopedAccess final : public SecureScopedAccess {
public:
    bool beginAccessing(const FileUrl&, const std::string&) override {
        std::lock_guard lock(mutex_);
        if (refuse_) return false;
        ++begun_;
        return true;
    }
    void endAccessing(const FileUrl&, const std::string&) override {
        std::lock_guard lock(mutex_);
        ++ended_;
    }
    void setRefuse(bool refuse) {
        std::lock_guard lock(mutex_);
        refuse_ = refuse;
    }
    int open() const {
        std::lock_guard lock(mutex_);
        return begun_ - ended_;
    }
    int begun() const {
        std::lock_guard lock(mutex_);
        return begun_;
    }

private:
    mutable std::mutex mutex_;
    bool refuse_ = false;
    int begun_ = 0;
    int ended_ = 0;
};

using quorin::testing::eventually;

// A thread that asks for one session and holds it until release().
class SessionThread {
public:
    enum class Outcome { pending, granted, refused };

    SessionThread(DiskAccessManager& manager, std::filesystem::path file,
                  dispatch::QoS qos = dispatch::QoS::utility,
                  std::optional<DiskAccessManager::Seconds> timeout = std::nullopt) {
        thread_ = std::thread([this, &manager, file, qos, timeout] {
            auto session = manager.beginAccessingURL(FileUrl(file), "SessionThread", qos, true, timeout, std::nullopt);
            std::unique_lock lock(mutex_);
            outcome_ = session ? Outcome::granted : Outcome::refused;
            if (session) diskID_ = session->diskInfo().uniqueID();
            changed_.notify_all();
            changed_.wait(lock, [this] { return releaseAsked_; });
            lock.unlock();
            session.reset();  // ends the session
            lock.lock();
            ended_ = true;
            changed_.notify_all();
        });
    }
    ~SessionThread() {
        release();
        thread_.join();
    }

    Outcome outcome() const {
        std::lock_guard lock(mutex_);
        return outcome_;
    }
    std::string diskID() const {
        std::lock_guard lock(mutex_);
        return diskID_;
    }
    // The outcome once there is one (pending only when none came within 20 s).
    Outcome awaitOutcome() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [this] { return outcome_ != Outcome::pending; });
        return outcome_;
    }
    // Ends the session (when there is one) and returns once it has been ended.
    void release() {
        std::unique_lock lock(mutex_);
        releaseAsked_ = true;
        changed_.notify_all();
        if (outcome_ != Outcome::pending) changed_.wait(lock, [this] { return ended_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Outcome outcome_ = Outcome::pending;
    std::string diskID_;
    bool releaseAsked_ = false;
    bool ended_ = false;
    std::thread thread_;
};

// Session threads that end in an order that cannot deadlock: a thread still waiting for its grant
// can only finish after others end, so those that have their outcome are ended first, over and over.
class SessionThreads {
public:
    SessionThreads() = default;
    SessionThreads(SessionThreads&&) = default;
    SessionThreads& operator=(SessionThreads&&) = default;
    ~SessionThreads() { clear(); }

    SessionThread& add(std::unique_ptr<SessionThread> thread) {
        threads_.push_back(std::move(thread));
        return *threads_.back();
    }
    SessionThread& operator[](std::size_t i) { return *threads_[i]; }
    SessionThread& front() { return *threads_.front(); }
    SessionThread& back() { return *threads_.back(); }
    std::size_t size() const { return threads_.size(); }
    std::size_t count(SessionThread::Outcome outcome) const {
        return std::count_if(threads_.begin(), threads_.end(), [&](const auto& t) { return t->outcome() == outcome; });
    }

    void clear() {
        const bool drained = eventually([this] {
            std::erase_if(threads_, [](const auto& t) { return t->outcome() != SessionThread::Outcome::pending; });
            return threads_.empty();
        });
        if (!drained) {
            ADD_FAILURE() << threads_.size() << " session threads never got an outcome";
            for (auto& thread : threads_) thread.release();  // leaked on purpose: joining would hang
        }
    }

private:
    std::vector<std::unique_ptr<SessionThread>> threads_;
};

}  // namespace quorin::doubles
