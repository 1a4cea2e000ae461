/*
 * Forwards queued tasks to the target executor, adding no order of its own, while sync work runs
 * at once on the calling thread.
 */
#include "platform/dispatch/ConcurrentQueue.h"

#include "platform/dispatch/ThreadPool.h"

namespace quorin::dispatch {

std::shared_ptr<ConcurrentQueue> ConcurrentQueue::create(std::string label, QoS qos, ExecutorPtr target) {
    if (!target) target = backgroundExecutor(qos);
    return std::make_shared<ConcurrentQueue>(Key{}, std::move(label), std::move(target));
}

void ConcurrentQueue::execute(Task task) {
    // The captured self keeps the queue alive until the task has run.
    target()->execute([self = shared_from_this(), task = std::move(task)]() mutable {
        CurrentExecutorScope scope(self.get());
        task();
    });
}

Result<void> ConcurrentQueue::runSync(Task work) {
    CurrentExecutorScope scope(this);
    work();
    return {};
}

}  // namespace quorin::dispatch
