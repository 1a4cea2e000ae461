#pragma once
// Timer: a repeating timer whose ticks run on its owner's queue. The owner never sets single
// fields: updateInfo() hands it a function from the current TimerInfo to the new one, applied on
// the queue; the timer re-arms only when the description really changed (the tick count then
// restarts at 0). The first tick is a wall-clock moment; later ticks follow every period, each
// allowed to be late by the leeway. The armed timer holds the Timer weakly: once the owner lets go
// of it, no tick runs. A description whose period or leeway no timer can keep (NaN, negative or
// too large) is stored disabled, with a line in the system log, and never ticks.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Tools/Sources/TimerInfo.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/TimerService.h"

namespace quorin {

// How a description arms a timer at `now`: step 3 and 4 of arming.
struct TimerArming {
    dispatch::Duration period;
    dispatch::Duration leeway;       // period × toleranceFraction, or × 0.2 when that is not above 0
    dispatch::WallTime firstFireDate;  // fireDate; now when at most a second late; now + period when later
};
// None when the period or the leeway cannot be represented.
std::optional<TimerArming> timerArming(const TimerInfo& info, dispatch::WallTime now);

class Timer : public std::enable_shared_from_this<Timer> {
    struct Key {};

public:
    using Handler = std::function<void(Timer&)>;

    // Arms at once, on the calling thread, when `info` is enabled.
    static std::shared_ptr<Timer> create(dispatch::ExecutorPtr queue, TimerInfo info, Handler handlerBlock,
                                         dispatch::TimerService& timers = dispatch::TimerService::shared());
    Timer(Key, dispatch::ExecutorPtr queue, TimerInfo info, Handler handlerBlock, dispatch::TimerService& timers);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Returns at once; `change` runs on the queue with a copy of the current description.
    void updateInfo(std::function<TimerInfo(TimerInfo)> change);

    // Readable from any thread; each gives the value last stored.
    bool isEnabled() const;
    dispatch::WallTime fireDate() const;
    double timeInterval() const;
    double toleranceFraction() const;
    std::int64_t indexOfTick() const { return indexOfTick_.load(); }
    std::optional<dispatch::WallTime> nextFireDate() const;
    // The leeway of the armed timer; none while disabled.
    std::optional<dispatch::Duration> leeway() const;

    const dispatch::ExecutorPtr& queue() const { return queue_; }

private:
    TimerInfo currentInfo() const;
    void setupInternalTimer();
    void cancelInternalTimer();
    void tick();

    const dispatch::ExecutorPtr queue_;
    const Handler handlerBlock_;
    dispatch::TimerService& timers_;

    mutable std::mutex mutex_;  // guards the fields below
    TimerInfo timerInfo_;
    std::optional<dispatch::WallTime> nextFireDate_;
    dispatch::TimerHandle internalTimer_;

    std::atomic<std::int64_t> indexOfTick_{0};
};

}  // namespace quorin
