#pragma once
// A task as its service sees it. The service starts it once, when its turn comes, and moves on to
// the next task when completionFuture() completes.

#include "platform/dispatch/Future.h"

namespace quorin {

class TaskBridge {
public:
    virtual ~TaskBridge() = default;

    // Completes with no value once the task's result has completed, whatever the outcome
    // (success, failure or cancellation).
    virtual dispatch::Future<void> completionFuture() const = 0;
    // True until the task has been cancelled.
    virtual bool canContinue() const = 0;
    // Begins the task's work. Called once, by the service, never on the service's own queue.
    virtual void start() = 0;
    // Completes the task's result as cancelled without running any of its work; called instead of
    // start() for a task whose service went away before its turn, so no one waits on it forever.
    virtual void cancelUnstarted() = 0;
};

}  // namespace quorin
