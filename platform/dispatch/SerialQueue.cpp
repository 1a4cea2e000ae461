#include "platform/dispatch/SerialQueue.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin::dispatch {

namespace {
// Tasks run per turn before the strand yields its thread to other work of the target.
constexpr std::size_t kTasksPerTurn = 64;
}  // namespace

struct SerialQueue::State {
    std::mutex mutex;
    std::deque<Task> tasks;
    bool scheduled = false;
};

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label, QoS qos, ExecutorPtr target) {
    if (!target) target = backgroundExecutor(qos);
    return std::make_shared<SerialQueue>(Key{}, std::move(label), std::move(target));
}

SerialQueue::SerialQueue(Key, std::string label, ExecutorPtr target)
    : label_(std::move(label)), target_(std::move(target)), state_(std::make_shared<State>()) {}

void SerialQueue::async(Task task) {
    bool schedule = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
        schedule = !state_->scheduled;
        state_->scheduled = true;
    }
    if (schedule) scheduleDrain();
}

void SerialQueue::scheduleDrain() {
    // The pending turn keeps the queue alive until its work has run.
    target_->execute([self = shared_from_this()] { self->drain(); });
}

void SerialQueue::drain() {
    std::deque<Task> turn;
    {
        std::lock_guard lock(state_->mutex);
        for (std::size_t i = 0; i < kTasksPerTurn && !state_->tasks.empty(); ++i) {
            turn.push_back(std::move(state_->tasks.front()));
            state_->tasks.pop_front();
        }
    }
    {
        CurrentExecutorScope scope(this);
        for (auto& task : turn) task();
    }
    bool more = false;
    {
        std::lock_guard lock(state_->mutex);
        more = !state_->tasks.empty();
        state_->scheduled = more;
    }
    if (more) scheduleDrain();
}

bool SerialQueue::isCurrent() const {
    return CurrentExecutorScope::contains(this);
}

bool SerialQueue::syncWouldDeadlock() const {
    if (isCurrent()) return true;
    // Walk the targets: waiting from inside any serial executor this queue runs on deadlocks too.
    for (const Executor* target = target_.get(); target;) {
        if (target->isSerial() && target->isCurrent()) return true;
        auto* queue = dynamic_cast<const SerialQueue*>(target);
        target = queue ? queue->target_.get() : nullptr;
    }
    return false;
}

Error SerialQueue::refuseSync() const {
    std::fprintf(stderr, "SerialQueue %s: sync onto the current queue refused (it would deadlock)\n", label_.c_str());
    return dispatchError(DispatchErrorCode::syncOnCurrentQueue, label_);
}

}  // namespace quorin::dispatch
