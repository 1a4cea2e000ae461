/*
 * A flag under a mutex that is set and never cleared, so a wait begun after notify() returns at
 * once.
 */
#pragma once
// A one-shot event a thread can wait for.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quorin::dispatch::detail {

class Signal {
public:
    void notify() {
        std::lock_guard lock(mutex_);
        set_ = true;
        // Notified under the lock, so no waiter can return before this call has finished with the
        // condition variable.
        condition_.notify_all();
    }
    bool isSet() {
        std::lock_guard lock(mutex_);
        return set_;
    }
    void wait() {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [&] { return set_; });
    }
    template <typename Rep, typename Period>
    bool waitFor(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(mutex_);
        return condition_.wait_for(lock, timeout, [&] { return set_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool set_ = false;
};

}  // namespace quorin::dispatch::detail
