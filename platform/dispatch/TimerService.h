#pragma once
// TimerService: runs handlers on executors at deadlines of its Clock, once or repeating. A deadline
// is monotonic (an interval from now, immune to calendar changes) or wall-clock (a calendar moment,
// which follows calendar changes). On the system clock a thread of the service waits for the
// deadlines; on a VirtualClock the clock's advance() fires them, in deadline order, with the clock
// set to each deadline in turn. A handler is posted to its executor when due, never run on the
// service's thread; a cancelled timer's posted handler does not run.
//
// Leeway is how late a fire may be; it is kept with the timer (see TimerHandle::leeway) and the
// service fires at the deadline itself.

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Executor.h"

namespace quorin::dispatch {

using Deadline = std::variant<MonotonicTime, WallTime>;

// Shortest repeat interval; a shorter one is raised to it so a timer cannot spin.
inline constexpr Duration kMinimumRepeatInterval = std::chrono::milliseconds(1);

struct TimerSchedule {
    Deadline first;
    std::optional<Duration> repeat;  // none: fire once
    Duration leeway{0};
};

class TimerHandle {
public:
    TimerHandle() = default;
    // Stops further fires, including one already posted but not yet started.
    void cancel() const;
    bool isCancelled() const;
    bool isValid() const { return entry_ != nullptr; }
    Duration leeway() const;
    // The next deadline, none once cancelled or after the only fire.
    std::optional<Deadline> nextDeadline() const;

    struct Entry;
    explicit TimerHandle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}

private:
    std::shared_ptr<Entry> entry_;
};

class TimerService {
public:
    explicit TimerService(ClockPtr clock);
    // Cancels every timer.
    ~TimerService();
    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;

    // The process-wide service on the system clock.
    static TimerService& shared();

    const ClockPtr& clock() const { return clock_; }

    TimerHandle schedule(const TimerSchedule& schedule, ExecutorPtr executor, std::function<void()> handler);
    // Fires once after `delay` (monotonic).
    TimerHandle after(Duration delay, ExecutorPtr executor, std::function<void()> handler);

    struct Core;

private:
    ClockPtr clock_;
    std::shared_ptr<Core> core_;
    std::thread thread_;  // waits for deadlines on a real clock
};

}  // namespace quorin::dispatch
