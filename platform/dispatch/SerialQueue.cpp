#include "platform/dispatch/SerialQueue.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/detail/Signal.h"

namespace quorin::dispatch {

namespace {
// Tasks run per turn before the strand yields its thread to other work of the target.
constexpr std::size_t kTasksPerTurn = 64;
}  // namespace

struct SerialQueue::State {
    std::mutex mutex;
    std::deque<Task> tasks;
    bool scheduled = false;
    // The tasks of the running turn. Only the one scheduled drain touches it, so it needs no lock,
    // and keeping it saves an allocation per turn.
    std::vector<Task> turn;
};

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label, QoS qos, ExecutorPtr target) {
    if (!target) target = backgroundExecutor(qos);
    return std::make_shared<SerialQueue>(Key{}, std::move(label), std::move(target));
}

SerialQueue::SerialQueue(Key, std::string label, ExecutorPtr target)
    : DispatchQueue(std::move(label), std::move(target)), state_(std::make_shared<State>()) {}

void SerialQueue::execute(Task task) {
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
    target()->execute([self = std::static_pointer_cast<SerialQueue>(shared_from_this())] { self->drain(); });
}

void SerialQueue::drain() {
    auto& turn = state_->turn;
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
    turn.clear();  // before the next drain may start
    bool more = false;
    {
        std::lock_guard lock(state_->mutex);
        more = !state_->tasks.empty();
        state_->scheduled = more;
    }
    if (more) scheduleDrain();
}

bool SerialQueue::syncWouldDeadlock() const {
    if (isCurrent()) return true;
    // Walk the targets: waiting from inside any serial executor this queue runs on deadlocks too.
    for (const Executor* next = target().get(); next;) {
        if (next->isSerial() && next->isCurrent()) return true;
        auto* queue = dynamic_cast<const DispatchQueue*>(next);
        next = queue ? queue->target().get() : nullptr;
    }
    return false;
}

Result<void> SerialQueue::runSync(Task work) {
    if (syncWouldDeadlock()) {
        std::fprintf(stderr, "SerialQueue %s: sync onto the current queue refused (it would deadlock)\n", label().c_str());
        return dispatchError(DispatchErrorCode::syncOnCurrentQueue, label());
    }
    detail::Signal done;
    execute([&] {
        work();
        done.notify();
    });
    done.wait();
    return {};
}

}  // namespace quorin::dispatch
