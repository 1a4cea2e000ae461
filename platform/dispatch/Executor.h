#pragma once
// Executor: somewhere a Task runs. Executors are shared (ExecutorPtr) so that a handler posted to
// one never outlives it.

#include <memory>
#include <string>

#include "platform/dispatch/Task.h"

namespace quorin::dispatch {

class Executor {
public:
    virtual ~Executor() = default;

    // Runs the task some time later (or at once, for the immediate executor). Never blocks on it.
    virtual void execute(Task task) = 0;
    // Whether the calling thread is running work of this executor right now.
    virtual bool isCurrent() const = 0;
    // Whether the executor runs one task at a time: waiting on it from inside itself deadlocks.
    virtual bool isSerial() const { return false; }
    // Whether any thread may run its tasks: a caller that waits for one may then run it itself
    // instead of waiting for a thread of the executor (which may all be waiting too).
    virtual bool runsTasksOnAnyThread() const { return false; }
    virtual const std::string& label() const = 0;
};

using ExecutorPtr = std::shared_ptr<Executor>;

// Runs every task inline on the calling thread.
ExecutorPtr immediateExecutor();

// Marks the calling thread as running work of `executor` for the guard's lifetime; nests, so a queue
// that targets another queue is current together with its target.
class CurrentExecutorScope {
public:
    explicit CurrentExecutorScope(const Executor* executor);
    ~CurrentExecutorScope();
    CurrentExecutorScope(const CurrentExecutorScope&) = delete;
    CurrentExecutorScope& operator=(const CurrentExecutorScope&) = delete;

    static bool contains(const Executor* executor);

private:
    // The scopes of a thread form a list through its stack frames: nothing is allocated, and
    // nothing thread-local is destroyed before work that runs during exit (a logger's last flush).
    const Executor* executor_;
    const CurrentExecutorScope* enclosing_;
};

}  // namespace quorin::dispatch
