#pragma once
// The guard around one registered handler: calls run under its lock, so closing the gate from
// another thread waits for a running call, and a closed gate lets no further call through. The lock
// is recursive because a handler may close its own gate.

#include <atomic>
#include <mutex>
#include <utility>

namespace quorin::kv::detail {

class CallGate {
public:
    template <typename F>
    bool run(F&& call) {
        std::lock_guard lock(mutex_);
        if (!open_.load(std::memory_order_acquire)) return false;
        std::forward<F>(call)();
        return true;
    }
    void close() {
        std::lock_guard lock(mutex_);
        open_.store(false, std::memory_order_release);
    }
    bool isOpen() const { return open_.load(std::memory_order_acquire); }

private:
    std::recursive_mutex mutex_;
    std::atomic<bool> open_{true};
};

}  // namespace quorin::kv::detail
