#include "platform/dispatch/SerialQueue.h"

#include <condition_variable>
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

// Runs `task` with `executors[from...]` marked current, each scope nested in the one before.
void runWithin(const std::vector<const Executor*>& executors, std::size_t from, Task& task) {
    if (from == executors.size()) {
        task();
        return;
    }
    CurrentExecutorScope scope(executors[from]);
    runWithin(executors, from + 1, task);
}
}  // namespace

struct SerialQueue::State {
    std::mutex mutex;
    // Signalled when the strand is let go, and when a sync's work has run.
    std::condition_variable released;
    std::deque<Task> tasks;
    bool posted = false;       // a turn waits on the target
    bool held = false;         // one thread runs the queue's tasks now
    std::size_t waiting = 0;   // sync callers waiting on `released`
    // The tasks of a posted turn. Only the strand's holder touches it, so it needs no lock, and
    // keeping it saves an allocation per turn.
    std::vector<Task> turn;
};

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label, QoS qos, ExecutorPtr target) {
    if (!target) target = backgroundExecutor(qos);
    return std::make_shared<SerialQueue>(Key{}, std::move(label), std::move(target));
}

SerialQueue::SerialQueue(Key, std::string label, ExecutorPtr target)
    : DispatchQueue(std::move(label), std::move(target)), state_(std::make_shared<State>()) {}

void SerialQueue::execute(Task task) {
    bool post = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
        // A holder posts a turn itself when it lets go with work left.
        post = !state_->held && !state_->posted;
        if (post) state_->posted = true;
    }
    if (post) scheduleDrain();
}

void SerialQueue::scheduleDrain() {
    // The pending turn keeps the queue alive until its work has run.
    target()->execute([self = std::static_pointer_cast<SerialQueue>(shared_from_this())] { self->drain(); });
}

bool SerialQueue::letGo() {
    state_->held = false;
    const bool post = !state_->tasks.empty() && !state_->posted;
    if (post) state_->posted = true;
    if (state_->waiting > 0) state_->released.notify_all();
    return post;
}

void SerialQueue::drain() {
    auto& turn = state_->turn;
    {
        std::lock_guard lock(state_->mutex);
        state_->posted = false;
        // A sync caller holds the strand: it posts another turn if it leaves work behind.
        if (state_->held) return;
        state_->held = true;
        for (std::size_t i = 0; i < kTasksPerTurn && !state_->tasks.empty(); ++i) {
            turn.push_back(std::move(state_->tasks.front()));
            state_->tasks.pop_front();
        }
    }
    {
        CurrentExecutorScope scope(this);
        for (auto& task : turn) task();
    }
    turn.clear();  // before the strand is let go
    bool post = false;
    {
        std::lock_guard lock(state_->mutex);
        post = letGo();
    }
    if (post) scheduleDrain();
}

void SerialQueue::runTasksUntil(const bool& ran, const std::vector<const Executor*>& alsoCurrent) {
    std::unique_lock lock(state_->mutex);
    while (!ran) {
        if (state_->held || state_->tasks.empty()) {
            ++state_->waiting;
            state_->released.wait(lock);
            --state_->waiting;
            continue;
        }
        state_->held = true;
        while (!ran && !state_->tasks.empty()) {
            {
                Task task = std::move(state_->tasks.front());
                state_->tasks.pop_front();
                lock.unlock();
                CurrentExecutorScope scope(this);
                runWithin(alsoCurrent, 0, task);
            }  // the task is released before the lock is taken again: its captures may post here
            lock.lock();
        }
        const bool post = letGo();
        if (post) {
            lock.unlock();
            scheduleDrain();
            lock.lock();
        }
    }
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
    if (!runsTasksOnAnyThread()) return waitForTarget(std::move(work));
    // The serial queue nearest the pool orders this queue's tasks too (its turns run as that
    // queue's tasks); the concurrent queues beyond it are current wherever its tasks run.
    SerialQueue* strand = this;
    std::vector<const Executor*> beyond;
    for (auto* queue = dynamic_cast<DispatchQueue*>(target().get()); queue;
         queue = dynamic_cast<DispatchQueue*>(queue->target().get())) {
        if (auto* serial = dynamic_cast<SerialQueue*>(queue)) {
            strand = serial;
            beyond.clear();
        } else {
            beyond.push_back(queue);
        }
    }
    bool ran = false;  // guarded by the strand's mutex
    execute([&] {
        work();
        std::lock_guard lock(strand->state_->mutex);
        ran = true;
        strand->state_->released.notify_all();
    });
    strand->runTasksUntil(ran, beyond);
    return {};
}

Result<void> SerialQueue::waitForTarget(Task work) {
    // The target runs tasks on threads of its own (the main thread, a test's executor): only it
    // may run them, and the caller is not one of its threads (else the sync was refused above).
    detail::Signal done;
    execute([&] {
        work();
        done.notify();
    });
    done.wait();
    return {};
}

}  // namespace quorin::dispatch
