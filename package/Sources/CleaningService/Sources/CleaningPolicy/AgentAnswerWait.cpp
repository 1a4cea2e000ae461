#include "CleaningService/Sources/CleaningPolicy/AgentAnswerWait.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace quorin {

namespace {

// Shared with the group's notification and the slice's timer, either of which may come after the
// waiter has gone.
struct AgentSliceWakeUp {
    std::mutex mutex;
    std::condition_variable woken;
    bool isWoken = false;

    void wake() {
        {
            std::lock_guard lock(mutex);
            isWoken = true;
        }
        woken.notify_all();
    }
};

}  // namespace

bool AgentAnswerWait::waitOneSlice(const dispatch::DispatchGroup& group) const {
    auto wakeUp = std::make_shared<AgentSliceWakeUp>();
    auto& service = timers ? *timers : dispatch::TimerService::shared();
    const auto timer = service.after(slice, dispatch::immediateExecutor(), [wakeUp] { wakeUp->wake(); });
    group.notify(dispatch::immediateExecutor(), [wakeUp] { wakeUp->wake(); });
    {
        std::unique_lock lock(wakeUp->mutex);
        wakeUp->woken.wait(lock, [&] { return wakeUp->isWoken; });
    }
    timer.cancel();
    return group.waitFor(std::chrono::nanoseconds(0));
}

}  // namespace quorin
