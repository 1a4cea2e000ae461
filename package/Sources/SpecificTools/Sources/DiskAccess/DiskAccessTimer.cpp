/*
 * Runs callbacks at given deadlines on one worker thread, which the first callAt starts. Pending
 * calls sit in a map ordered by deadline, and the worker sleeps until the earliest is due or a
 * change wakes it. The map, the id counter and the stop flag are shared under mutex_.
 */
#include "SpecificTools/Sources/DiskAccess/DiskAccessTimer.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace quorin {
namespace {

class SteadyDiskAccessTimer final : public DiskAccessTimer {
public:
    // Calls still pending are dropped without running, while one already running finishes before
    // the join returns.
    ~SteadyDiskAccessTimer() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    Clock::time_point now() const override { return Clock::now(); }

    TimerId callAt(Clock::time_point deadline, std::function<void()> expired) override {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        const TimerId id = nextId_++;
        // The id keeps keys unique, so two calls with the same deadline both stay and run in the
        // order they were added.
        calls_.emplace(std::make_pair(deadline, id), std::move(expired));
        // The new call may be due before the one the worker is sleeping for.
        changed_.notify_all();
        return id;
    }

    // Does nothing once the call has been taken out to run, and does not wait for it to finish.
    void cancel(TimerId id) override {
        std::lock_guard lock(mutex_);
        for (auto it = calls_.begin(); it != calls_.end(); ++it) {
            if (it->first.second == id) {
                calls_.erase(it);
                return;
            }
        }
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (calls_.empty()) {
                changed_.wait(lock);
                continue;
            }
            const auto due = calls_.begin()->first.first;
            if (Clock::now() < due) {
                changed_.wait_until(lock, due);
                continue;
            }
            // Removed before the unlock and run without the mutex, so the callback can itself use
            // callAt or cancel without deadlock.
            auto call = std::move(calls_.begin()->second);
            calls_.erase(calls_.begin());
            lock.unlock();
            call();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::pair<Clock::time_point, TimerId>, std::function<void()>> calls_;
    TimerId nextId_ = 1;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

std::shared_ptr<DiskAccessTimer> DiskAccessTimer::steady() {
    static const auto timer = std::make_shared<SteadyDiskAccessTimer>();
    return timer;
}

}  // namespace quorin
