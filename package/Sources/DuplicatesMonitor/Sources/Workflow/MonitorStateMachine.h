#pragma once
// The monitor's four states and their changes. Each change is one compare-and-set under one lock:
// start acts only in off, stop anywhere but off, pause only while running (a pause after a stop
// leaves the monitor off, so that the next start is not ignored), resume only in paused, and the
// scan service's notices move only between monitoring and scanning (a scan that ends just after a
// stop, a pause or a review must not bring the monitor back). Around a change into or out of
// scanning the owner's "isScanning" will- and did-notices are sent, always in pairs.
//
// Effects go to the scan queue while the lock is held, so they run in the order of the changes
// that queued them; entering monitoring queues the pending rescans before the observation.
//
// Threads: any thread may ask for a change. The notices run on the asking thread under the lock;
// a notice handler may ask for another change on its own thread, never wait for another thread
// that does. A change asked for from a will-notice wins over the change being noticed, which then
// ends with its did-notice and answers false; one asked for from a did-notice follows it.

#include <functional>
#include <mutex>

#include "platform/dispatch/Executor.h"

namespace quorin {

class MonitorStateMachine {
public:
    enum class State : int { off = 0, paused = 1, monitoring = 2, scanning = 3 };

    struct Effects {
        std::function<void()> performPendingRescans;
        std::function<void()> startObserving;
        std::function<void()> pauseObserving;
        std::function<void()> resumeObserving;
        std::function<void()> stopObserving;
    };
    // Sent before (true) and after (false) "isScanning" changes.
    using ScanningNotice = std::function<void(bool before)>;

    MonitorStateMachine(dispatch::ExecutorPtr scanQueue, Effects effects, ScanningNotice notice);

    State state() const;
    bool isScanning() const { return state() == State::scanning; }

    // Each answers whether the state changed.
    bool start();
    bool stop();
    bool pause();
    bool resume();
    // The scan service's isScanning.
    bool scanningDidChange(bool isScanning);

private:
    // Under the lock: moves to `to` when `allowed(current)`, with the notices and the effects.
    template <typename Allowed>
    bool change(State to, Allowed allowed);
    void queueEffects(State from, State to);

    const dispatch::ExecutorPtr scanQueue_;
    const Effects effects_;
    const ScanningNotice notice_;
    mutable std::recursive_mutex mutex_;
    State state_ = State::off;
};

const char* name(MonitorStateMachine::State state);

}  // namespace quorin
