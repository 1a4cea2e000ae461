#pragma once
// DelayedWorkItem: work that runs on an executor after a delay unless cancelled first. cancel()
// succeeds until the work starts, also while it waits on its executor; it never interrupts work
// that has started. A handle: copies share one item.

#include <memory>

#include "platform/dispatch/Executor.h"
#include "platform/dispatch/TimerService.h"

namespace quorin::dispatch {

class DelayedWorkItem {
public:
    // True when the work will not run; false when it has started or finished already.
    bool cancel() const;
    bool isCancelled() const;
    bool hasStarted() const;

    struct State;
    explicit DelayedWorkItem(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

// Runs `task` on `executor` once `delay` has passed on `timers`' clock.
DelayedWorkItem asyncAfter(TimerService& timers, Duration delay, ExecutorPtr executor, Task task);

}  // namespace quorin::dispatch
