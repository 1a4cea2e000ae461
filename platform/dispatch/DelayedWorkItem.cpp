/*
 * Ties a timer to a task through one shared state, whose phase leaves waiting once, for started or
 * cancelled. The timer's handler and cancel() compete for that step under the mutex, so the task
 * is either run or dropped, not both.
 */
#include "platform/dispatch/DelayedWorkItem.h"

#include <mutex>

namespace quorin::dispatch {

struct DelayedWorkItem::State {
    enum class Phase { waiting, started, cancelled };
    std::mutex mutex;
    Phase phase = Phase::waiting;
    Task task;
    TimerHandle timer;  // its handler holds this state: dropped on run and cancel to break the cycle

    void run() {
        // Both locals outlive the lock, so the task runs with the mutex free and may itself call
        // cancel(), which then returns false.
        Task work;
        TimerHandle fired;
        {
            std::lock_guard lock(mutex);
            fired = std::move(timer);
            if (phase != Phase::waiting) return;
            phase = Phase::started;
            work = std::move(task);
        }
        work();
    }
};

bool DelayedWorkItem::cancel() const {
    TimerHandle timer;
    Task dropped;
    {
        std::lock_guard lock(state_->mutex);
        // A second cancel returns true as well, since only a started item refuses.
        if (state_->phase == State::Phase::started) return false;
        state_->phase = State::Phase::cancelled;
        timer = std::move(state_->timer);
        dropped = std::move(state_->task);  // released outside the lock
    }
    timer.cancel();
    return true;
}

bool DelayedWorkItem::isCancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->phase == State::Phase::cancelled;
}

bool DelayedWorkItem::hasStarted() const {
    std::lock_guard lock(state_->mutex);
    return state_->phase == State::Phase::started;
}

DelayedWorkItem asyncAfter(TimerService& timers, Duration delay, ExecutorPtr executor, Task task) {
    auto state = std::make_shared<DelayedWorkItem::State>();
    state->task = std::move(task);
    auto timer = timers.after(delay, std::move(executor), [state] { state->run(); });
    {
        std::lock_guard lock(state->mutex);
        // With a short delay the handler may have started already; storing the handle then would
        // bring back the cycle that run() is there to break.
        if (state->phase == DelayedWorkItem::State::Phase::waiting) state->timer = std::move(timer);
    }
    return DelayedWorkItem(std::move(state));
}

}  // namespace quorin::dispatch
