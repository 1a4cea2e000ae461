#pragma once
// DispatchQueue: a labelled queue over a target executor, serial (SerialQueue) or concurrent
// (ConcurrentQueue). Both are current while their work runs, run delayed work, and answer sync().

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/dispatch/DelayedWorkItem.h"
#include "platform/dispatch/Executor.h"
#include "platform/error/Result.h"

namespace quorin::dispatch {

class DispatchQueue : public Executor, public std::enable_shared_from_this<DispatchQueue> {
public:
    DispatchQueue(std::string label, ExecutorPtr target) : label_(std::move(label)), target_(std::move(target)) {}

    void async(Task task) { execute(std::move(task)); }

    // Runs `work` on the queue and returns its result once it has run. A serial queue refuses the
    // call (DispatchErrorCode::syncOnCurrentQueue, logged; `work` does not run) when waiting would
    // deadlock: from the queue itself, from a queue targeting it, or from the serial executor it
    // targets. When the queue's tasks may run on any thread (it runs on a pool), the calling thread
    // runs `work`, and any tasks queued before it, itself once the queue is idle: it never waits for
    // a pool thread, so a pool's own workers may sync onto its queues. A concurrent queue runs
    // `work` on the calling thread, marked as current.
    template <typename F>
    [[nodiscard]] auto sync(F&& work) -> Result<std::invoke_result_t<F&>>;

    // Runs `task` on the queue once `delay` has passed on the service's clock, unless cancelled first.
    DelayedWorkItem asyncAfter(Duration delay, Task task, TimerService& timers = TimerService::shared());

    bool isCurrent() const override { return CurrentExecutorScope::contains(this); }
    bool runsTasksOnAnyThread() const override { return target_->runsTasksOnAnyThread(); }
    const std::string& label() const override { return label_; }
    const ExecutorPtr& target() const { return target_; }

protected:
    // Runs `work` as sync() describes; an error when it refused.
    virtual Result<void> runSync(Task work) = 0;

private:
    std::string label_;
    ExecutorPtr target_;
};

template <typename F>
auto DispatchQueue::sync(F&& work) -> Result<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        return runSync([&] { work(); });
    } else {
        std::optional<R> out;
        auto ran = runSync([&] { out.emplace(work()); });
        if (!ran.ok()) return ran.error();
        return std::move(*out);
    }
}

}  // namespace quorin::dispatch
