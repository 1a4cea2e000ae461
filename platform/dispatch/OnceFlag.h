#pragma once
// OnceFlag: std::once_flag for the lazy values of objects made by the hundred thousand (a scan's
// nodes). std::call_once ends every first call with a wake-up system call, whether or not a thread
// waits, which costs more than the value it guards. Here a first call costs two atomic operations;
// a thread that finds another one running the function yields until it is done. As with
// std::call_once, a function that throws leaves the flag unset for the next caller, and a function
// that calls callOnce on its own flag deadlocks.

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>

namespace quorin::dispatch {

class OnceFlag {
public:
    OnceFlag() = default;
    OnceFlag(const OnceFlag&) = delete;
    OnceFlag& operator=(const OnceFlag&) = delete;

    template <typename Function>
    friend void callOnce(OnceFlag& flag, Function&& function);

private:
    enum State : std::uint8_t { unset, running, done };
    std::atomic<std::uint8_t> state_{unset};
};

template <typename Function>
void callOnce(OnceFlag& flag, Function&& function) {
    for (;;) {
        std::uint8_t seen = flag.state_.load(std::memory_order_acquire);
        if (seen == OnceFlag::done) return;
        if (seen == OnceFlag::unset &&
            flag.state_.compare_exchange_strong(seen, OnceFlag::running, std::memory_order_acquire)) {
            try {
                std::forward<Function>(function)();
            } catch (...) {
                flag.state_.store(OnceFlag::unset, std::memory_order_release);
                throw;
            }
            flag.state_.store(OnceFlag::done, std::memory_order_release);
            return;
        }
        std::this_thread::yield();
    }
}

}  // namespace quorin::dispatch
