#pragma once
// ReleasePool: ties work to its owner's lifetime. It keeps objects alive until drained, runs its
// drain handlers once per drain, and a handler bound to the pool (through an ExecutionContext)
// never runs once the pool has been drained or destroyed after the handler was bound.
// Destroying the pool drains it.

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/dispatch/Task.h"

namespace quorin::dispatch {

class ReleasePool {
public:
    ReleasePool();
    ~ReleasePool();
    ReleasePool(const ReleasePool&) = delete;
    ReleasePool& operator=(const ReleasePool&) = delete;

    // Keeps `object` alive until the next drain.
    void add(std::shared_ptr<const void> object);
    // Runs `handler` at the next drain (on the draining thread), e.g. to cancel a future.
    void onDrain(Task handler);
    // Releases the objects, runs the drain handlers and invalidates every handler bound so far.
    // The pool can be used again afterwards.
    void drain();

    // What a bound handler holds weakly: alive until the next drain.
    std::weak_ptr<const void> currentGeneration() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const void> generation_;
    std::vector<std::shared_ptr<const void>> objects_;
    std::vector<Task> drainHandlers_;
};

}  // namespace quorin::dispatch
