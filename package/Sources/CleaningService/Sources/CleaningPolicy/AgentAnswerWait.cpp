/*
 * Blocks the calling thread until a dispatch group is empty, waking after each time slice to ask
 * whether to go on. The group's notification and one timer per slice report through a shared state
 * guarded by a mutex.
 */
#include "CleaningService/Sources/CleaningPolicy/AgentAnswerWait.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace quorin {

namespace {

// Shared with the group's notification and the slices' timers, any of which may come after the
// waiter has gone.
struct AgentWaitWakeUp {
    std::mutex mutex;
    std::condition_variable woken;
    bool groupEmpty = false;
    std::uint64_t slicesEnded = 0;

    void change(const std::function<void(AgentWaitWakeUp&)>& update) {
        {
            std::lock_guard lock(mutex);
            update(*this);
        }
        woken.notify_all();
    }
};

}  // namespace

bool AgentAnswerWait::waitUntilEmpty(const dispatch::DispatchGroup& group, const std::function<bool()>& canContinue) const {
    auto wakeUp = std::make_shared<AgentWaitWakeUp>();
    auto& service = timers ? *timers : dispatch::TimerService::shared();
    group.notify(dispatch::immediateExecutor(), [wakeUp] { wakeUp->change([](AgentWaitWakeUp& w) { w.groupEmpty = true; }); });
    for (std::uint64_t sliceNumber = 1;; ++sliceNumber) {
        const auto timer =
            service.after(slice, dispatch::immediateExecutor(), [wakeUp] { wakeUp->change([](AgentWaitWakeUp& w) { ++w.slicesEnded; }); });
        bool empty = false;
        {
            std::unique_lock lock(wakeUp->mutex);
            // Comparing with the slice's number means a timer that fired before this wait began
            // still counts.
            wakeUp->woken.wait(lock, [&] { return wakeUp->groupEmpty || wakeUp->slicesEnded >= sliceNumber; });
            empty = wakeUp->groupEmpty;
        }
        timer.cancel();
        if (empty) return true;
        // Asked with the mutex released and only between slices, so a refusal can take up to one
        // slice to be noticed.
        if (!canContinue()) return false;
    }
}

}  // namespace quorin
