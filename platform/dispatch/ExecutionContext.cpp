/*
 * Binds handlers to a lifetime by turning weak references into strong ones just before the call. A
 * pool's generation is taken at construction, so only later drains count.
 */
#include "platform/dispatch/ExecutionContext.h"

namespace quorin::dispatch {

ExecutionContext::ExecutionContext(ExecutorPtr executor, std::weak_ptr<const void> owner)
    : executor_(std::move(executor)), owner_(std::move(owner)), hasOwner_(true) {}

ExecutionContext::ExecutionContext(ExecutorPtr executor, const ReleasePool& pool)
    : executor_(std::move(executor)), generation_(pool.currentGeneration()), hasPool_(true) {}

ExecutionContext::ExecutionContext(ExecutorPtr executor, std::weak_ptr<const void> owner, const ReleasePool& pool)
    : executor_(std::move(executor)),
      owner_(std::move(owner)),
      generation_(pool.currentGeneration()),
      hasOwner_(true),
      hasPool_(true) {}

ExecutionContext::Hold ExecutionContext::hold() const {
    Hold held;
    // The flag tells a context without an owner from one whose owner is gone, as lock() gives null
    // for both.
    if (hasOwner_) {
        held.owner_ = owner_.lock();
        if (!held.owner_) return held;
    }
    if (hasPool_) {
        held.generation_ = generation_.lock();
        if (!held.generation_) return held;
    }
    held.alive_ = true;
    return held;
}

void ExecutionContext::execute(Task task) const {
    // The lifetime is checked when the task runs, not when it is posted.
    executor_->execute(bind(std::move(task)));
}

}  // namespace quorin::dispatch
