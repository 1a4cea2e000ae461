/*
 * Schedules delayed work with the queue itself as executor, so a shared_ptr must already own it.
 */
#include "platform/dispatch/DispatchQueue.h"

namespace quorin::dispatch {

DelayedWorkItem DispatchQueue::asyncAfter(Duration delay, Task task, TimerService& timers) {
    return dispatch::asyncAfter(timers, delay, shared_from_this(), std::move(task));
}

}  // namespace quorin::dispatch
