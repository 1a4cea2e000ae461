#include "platform/dispatch/DispatchGroup.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace quorin::dispatch {

struct DispatchGroup::State {
    // Counted without the lock: a scan enters and leaves its groups several times per file from
    // every thread, and a lock taken each time queued them behind one another. The lock guards the
    // waiters and the notifications; a leave that takes the count to zero takes it and looks again.
    std::atomic<std::size_t> count{0};
    std::mutex mutex;
    std::condition_variable emptied;
    std::vector<std::pair<ExecutorPtr, Task>> notifications;
};

DispatchGroup::DispatchGroup() : state_(std::make_shared<State>()) {}

void DispatchGroup::enter() const {
    state_->count.fetch_add(1);
}

void DispatchGroup::leave() const {
    auto count = state_->count.load();
    do {
        if (count == 0) {
            std::fprintf(stderr, "DispatchGroup: leave() without a matching enter() ignored\n");
            return;
        }
    } while (!state_->count.compare_exchange_weak(count, count - 1));
    if (count != 1) return;
    std::vector<std::pair<ExecutorPtr, Task>> ready;
    {
        std::lock_guard lock(state_->mutex);
        // Entered again meanwhile: the leave that empties it next runs the notifications.
        if (state_->count.load() != 0) return;
        ready.swap(state_->notifications);
        state_->emptied.notify_all();
    }
    for (auto& [executor, task] : ready) executor->execute(std::move(task));
}

void DispatchGroup::wait() const {
    std::unique_lock lock(state_->mutex);
    state_->emptied.wait(lock, [&] { return state_->count.load() == 0; });
}

bool DispatchGroup::waitFor(std::chrono::nanoseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->emptied.wait_for(lock, timeout, [&] { return state_->count.load() == 0; });
}

void DispatchGroup::notify(ExecutorPtr executor, Task task) const {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count.load() != 0) {
            state_->notifications.emplace_back(std::move(executor), std::move(task));
            return;
        }
    }
    executor->execute(std::move(task));
}

void DispatchGroup::async(ExecutorPtr executor, Task task) const {
    // Leaves when the work has run, and also when an executor drops it unrun.
    struct Leave {
        DispatchGroup group;
        ~Leave() { group.leave(); }
    };
    enter();
    executor->execute([leave = std::unique_ptr<Leave>(new Leave{*this}), task = std::move(task)]() mutable {
        task();
        leave.reset();
    });
}

}  // namespace quorin::dispatch
