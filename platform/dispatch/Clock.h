#pragma once
// Clock: where the dispatch layer reads time. systemClock() is the machine's; a VirtualClock moves
// only when a test advances it, firing the timers of every TimerService built on it as it passes
// their deadlines, so tests never sleep.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quorin::dispatch {

using Duration = std::chrono::nanoseconds;
using MonotonicTime = std::chrono::steady_clock::time_point;  // for intervals; never jumps
using WallTime = std::chrono::system_clock::time_point;       // calendar time; may jump

class Clock {
public:
    virtual ~Clock() = default;
    virtual MonotonicTime monotonicNow() const = 0;
    virtual WallTime wallNow() const = 0;
};

using ClockPtr = std::shared_ptr<Clock>;

ClockPtr systemClock();

// Something that keeps deadlines on a virtual clock (a TimerService).
class VirtualClockListener {
public:
    virtual ~VirtualClockListener() = default;
    // The earliest monotonic time at which something is due, if any.
    virtual std::optional<MonotonicTime> nextDue(MonotonicTime monotonicNow, WallTime wallNow) const = 0;
    // Fires what is due at the clock's current time.
    virtual void fireDue() = 0;
};

class VirtualClock final : public Clock {
public:
    // Starts at the given wall time; the monotonic time starts at an arbitrary fixed point.
    explicit VirtualClock(WallTime wallStart = WallTime(std::chrono::seconds(1'700'000'000)));

    MonotonicTime monotonicNow() const override;
    WallTime wallNow() const override;

    // Moves both times forward by `delta`, stopping at every deadline on the way (in order) to fire it.
    void advance(Duration delta);
    // Sets the wall time alone (a calendar change); fires wall-clock deadlines that became due.
    void setWallTime(WallTime wallTime);

    void addListener(std::weak_ptr<VirtualClockListener> listener);

private:
    std::vector<std::shared_ptr<VirtualClockListener>> liveListeners();
    void fireDueListeners();

    mutable std::mutex mutex_;
    MonotonicTime monotonic_;
    WallTime wall_;
    std::vector<std::weak_ptr<VirtualClockListener>> listeners_;
    std::mutex advanceMutex_;  // one advance at a time
};

}  // namespace quorin::dispatch
