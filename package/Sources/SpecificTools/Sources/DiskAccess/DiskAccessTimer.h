#pragma once
// The clock and the deadline calls the disk access manager's time-outs run on. The steady timer is
// the real one (one thread for the process); tests give a manual one whose time moves only when the
// test advances it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace quorin {

class DiskAccessTimer {
public:
    using Clock = std::chrono::steady_clock;
    using TimerId = std::uint64_t;

    virtual ~DiskAccessTimer() = default;

    virtual Clock::time_point now() const = 0;

    // Calls `expired` once, at or after `deadline`, on a thread other than the caller's and with no
    // lock of the timer held (so `expired` may take the caller's locks).
    virtual TimerId callAt(Clock::time_point deadline, std::function<void()> expired) = 0;

    // Drops a call that has not started; a call already running or done is not affected.
    virtual void cancel(TimerId id) = 0;

    // The process's steady-clock timer.
    static std::shared_ptr<DiskAccessTimer> steady();
};

}  // namespace quorin
