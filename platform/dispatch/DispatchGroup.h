#pragma once
// DispatchGroup: counts work in flight. wait() blocks until the count is zero; notify() runs a task
// on an executor once it is (at once if it is zero now). A DispatchGroup is a handle: copies share
// one group. Dropping the last handle while entered is safe: its pending notify tasks are released
// without running. A leave() without a matching enter() is a programming error: it is logged and
// ignored, the count never goes below zero.

#include <chrono>
#include <memory>

#include "platform/dispatch/Executor.h"

namespace quorin::dispatch {

class DispatchGroup {
public:
    DispatchGroup();

    void enter() const;
    void leave() const;

    void wait() const;
    // True when the group emptied within `timeout`.
    bool waitFor(std::chrono::nanoseconds timeout) const;

    void notify(ExecutorPtr executor, Task task) const;
    // enter(), run `task` on `executor`, leave().
    void async(ExecutorPtr executor, Task task) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace quorin::dispatch
