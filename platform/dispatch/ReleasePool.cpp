/*
 * Collects objects and handlers under one mutex until drain() swaps them out together with the
 * generation token that bound handlers watch weakly.
 */
#include "platform/dispatch/ReleasePool.h"

namespace quorin::dispatch {

namespace {
std::shared_ptr<const void> newGeneration() {
    return std::make_shared<int>(0);
}
}  // namespace

ReleasePool::ReleasePool() : generation_(newGeneration()) {}

ReleasePool::~ReleasePool() {
    drain();
}

void ReleasePool::add(std::shared_ptr<const void> object) {
    std::lock_guard lock(mutex_);
    objects_.push_back(std::move(object));
}

void ReleasePool::onDrain(Task handler) {
    std::lock_guard lock(mutex_);
    drainHandlers_.push_back(std::move(handler));
}

void ReleasePool::drain() {
    std::vector<std::shared_ptr<const void>> objects;
    std::vector<Task> handlers;
    std::shared_ptr<const void> oldGeneration;
    {
        std::lock_guard lock(mutex_);
        // Swapped under the same lock as both lists, so whatever is added later waits for the next
        // drain.
        oldGeneration = std::exchange(generation_, newGeneration());
        objects.swap(objects_);
        handlers.swap(drainHandlers_);
    }
    // Outside the lock: a handler or a released object's destructor may use the pool again.
    oldGeneration.reset();
    // The objects are still alive here: `objects` is declared first, so it is destroyed last,
    // after the handlers' captures.
    for (auto& handler : handlers) handler();
}

std::weak_ptr<const void> ReleasePool::currentGeneration() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

}  // namespace quorin::dispatch
