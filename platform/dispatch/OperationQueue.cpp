#include "platform/dispatch/OperationQueue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/dispatch/ThreadPool.h"

namespace quorin::dispatch {

namespace {
// The queue whose operation this thread is running, if any. A plain pointer: it needs no
// destruction, so it is safe to read while a thread exits.
thread_local const void* runningQueueState = nullptr;
}  // namespace

struct OperationQueue::State : std::enable_shared_from_this<State> {
    ExecutorPtr executor;
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Task> waiting;
    std::size_t running = 0;
    std::size_t width = kUnlimited;

    // Takes the operations that may start now; the caller hands them to the executor unlocked.
    std::vector<Task> takeStartableLocked() {
        std::vector<Task> start;
        while (!waiting.empty() && running < width) {
            start.push_back(std::move(waiting.front()));
            waiting.pop_front();
            ++running;
        }
        return start;
    }

    void launch(std::vector<Task> operations) {
        // Counts the operation finished when it has run, and also when the executor drops it unrun.
        struct Finish {
            std::shared_ptr<State> state;
            ~Finish() { state->finished(); }
        };
        for (auto& operation : operations) {
            auto finish = std::unique_ptr<Finish>(new Finish{shared_from_this()});
            executor->execute([finish = std::move(finish), operation = std::move(operation)]() mutable {
                const void* const outer = std::exchange(runningQueueState, finish->state.get());
                operation();
                operation = nullptr;  // its captures go before the queue counts it finished
                runningQueueState = outer;
                finish.reset();
            });
        }
    }

    void finished() {
        std::vector<Task> next;
        {
            std::lock_guard lock(mutex);
            --running;
            next = takeStartableLocked();
            // Also at one running: that one may be a waiter that does not count itself.
            if (running <= 1 && waiting.empty()) idle.notify_all();
        }
        launch(std::move(next));
    }
};

OperationQueue::OperationQueue(std::string name, std::size_t maxConcurrentOperationCount, ExecutorPtr executor)
    : name_(std::move(name)), state_(std::make_shared<State>()) {
    state_->executor = executor ? std::move(executor) : backgroundExecutor();
    state_->width = std::max<std::size_t>(1, maxConcurrentOperationCount);
}

OperationQueue::~OperationQueue() {
    cancelAllOperations();
    waitUntilAllOperationsAreFinished();
}

void OperationQueue::addOperation(Task operation) {
    std::vector<Task> start;
    {
        std::lock_guard lock(state_->mutex);
        state_->waiting.push_back(std::move(operation));
        start = state_->takeStartableLocked();
    }
    state_->launch(std::move(start));
}

void OperationQueue::setMaxConcurrentOperationCount(std::size_t count) {
    std::vector<Task> start;
    {
        std::lock_guard lock(state_->mutex);
        state_->width = std::max<std::size_t>(1, count);
        start = state_->takeStartableLocked();
    }
    state_->launch(std::move(start));
}

std::size_t OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->width;
}

void OperationQueue::cancelAllOperations() {
    std::deque<Task> dropped;
    {
        std::lock_guard lock(state_->mutex);
        dropped.swap(state_->waiting);
        if (state_->running <= 1) state_->idle.notify_all();
    }
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    // An operation of this queue that waits (or whose captures release the queue's owner, which
    // destroys the queue) cannot wait for itself: it is not counted.
    const std::size_t self = runningQueueState == state_.get() ? 1 : 0;
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [&] { return state_->running <= self && state_->waiting.empty(); });
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->running + state_->waiting.size();
}

}  // namespace quorin::dispatch
