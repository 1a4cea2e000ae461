#pragma once
// CompactMutex: a mutex of four bytes for objects made by the hundred thousand (a scan's nodes keep
// several guards each, and a std::mutex costs forty bytes). An uncontended lock or unlock is one
// atomic operation; a thread that finds the mutex held sleeps in the kernel until it is released,
// and only an unlock that may have a sleeper pays for the wake-up. Not recursive: a thread that
// locks it twice deadlocks, as with std::mutex. Meets Lockable, so std::lock_guard and
// std::unique_lock take it.

#include <atomic>
#include <cstdint>

namespace quorin::dispatch {

class CompactMutex {
public:
    CompactMutex() = default;
    CompactMutex(const CompactMutex&) = delete;
    CompactMutex& operator=(const CompactMutex&) = delete;

    void lock() {
        std::uint32_t seen = unlocked;
        if (state_.compare_exchange_strong(seen, locked, std::memory_order_acquire, std::memory_order_relaxed)) return;
        // From here on the mutex is marked as possibly having sleepers, so the unlock wakes one.
        if (seen != lockedWithSleepers) seen = state_.exchange(lockedWithSleepers, std::memory_order_acquire);
        while (seen != unlocked) {
            state_.wait(lockedWithSleepers, std::memory_order_relaxed);
            seen = state_.exchange(lockedWithSleepers, std::memory_order_acquire);
        }
    }

    bool try_lock() {
        std::uint32_t seen = unlocked;
        return state_.compare_exchange_strong(seen, locked, std::memory_order_acquire, std::memory_order_relaxed);
    }

    void unlock() {
        if (state_.exchange(unlocked, std::memory_order_release) == lockedWithSleepers) state_.notify_one();
    }

private:
    enum : std::uint32_t { unlocked, locked, lockedWithSleepers };
    std::atomic<std::uint32_t> state_{unlocked};
};

}  // namespace quorin::dispatch
