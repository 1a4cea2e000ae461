#pragma once
// Waiting on a cleaning or put-back task's thread for a library agent's answer, one slice at a
// time, so the task can ask between slices whether it may go on. The slice ends on the timers'
// clock (a virtual one in tests), and the wake-ups run on no queue of their own: the agents'
// queues, the main queue and the task's queue are never asked to run anything for the wait. The
// group is asked once per wait to tell when it empties, however many slices the wait lasts.

#include <chrono>
#include <functional>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/TimerService.h"

namespace quorin {

struct AgentAnswerWait {
    dispatch::Duration slice = std::chrono::seconds(1);
    // TimerService::shared() when null.
    dispatch::TimerService* timers = nullptr;

    // Blocks until the group is empty, asking `canContinue` after each slice that ends with the
    // group still entered and giving up when it says no; true when the group is empty.
    bool waitUntilEmpty(const dispatch::DispatchGroup& group, const std::function<bool()>& canContinue) const;
};

}  // namespace quorin
