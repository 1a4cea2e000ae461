#include "platform/dispatch/DispatchGroup.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace quorin::dispatch {

struct DispatchGroup::State {
    std::mutex mutex;
    std::condition_variable emptied;
    std::size_t count = 0;
    std::vector<std::pair<ExecutorPtr, Task>> notifications;
};

DispatchGroup::DispatchGroup() : state_(std::make_shared<State>()) {}

void DispatchGroup::enter() const {
    std::lock_guard lock(state_->mutex);
    ++state_->count;
}

void DispatchGroup::leave() const {
    std::vector<std::pair<ExecutorPtr, Task>> ready;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count == 0) {
            std::fprintf(stderr, "DispatchGroup: leave() without a matching enter() ignored\n");
            return;
        }
        if (--state_->count != 0) return;
        ready.swap(state_->notifications);
        state_->emptied.notify_all();
    }
    for (auto& [executor, task] : ready) executor->execute(std::move(task));
}

void DispatchGroup::wait() const {
    std::unique_lock lock(state_->mutex);
    state_->emptied.wait(lock, [&] { return state_->count == 0; });
}

bool DispatchGroup::waitFor(std::chrono::nanoseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->emptied.wait_for(lock, timeout, [&] { return state_->count == 0; });
}

void DispatchGroup::notify(ExecutorPtr executor, Task task) const {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count != 0) {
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
