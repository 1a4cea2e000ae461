#pragma once
// ExecutionContext: an executor plus the lifetime a handler is bound to (an owner held weakly,
// and/or a release pool). A bound handler runs only while the owner lives and the pool has not
// been drained since binding; the check and the call are one step, because the owner (and the
// pool's generation) are held strongly for the whole call, so an owner released on another thread
// is never used after it is freed. With a pool only, the owner must be destroyed on the context's
// executor (its destructor drains the pool there).

#include <memory>
#include <utility>

#include "platform/dispatch/Executor.h"
#include "platform/dispatch/ReleasePool.h"

namespace quorin::dispatch {

class ExecutionContext {
public:
    ExecutionContext(ExecutorPtr executor, std::weak_ptr<const void> owner);
    ExecutionContext(ExecutorPtr executor, const ReleasePool& pool);
    ExecutionContext(ExecutorPtr executor, std::weak_ptr<const void> owner, const ReleasePool& pool);

    const ExecutorPtr& executor() const { return executor_; }

    // Strong hold of the bound lifetime; empty when the owner is gone or the pool was drained.
    class Hold {
    public:
        explicit operator bool() const { return alive_; }

    private:
        friend class ExecutionContext;
        std::shared_ptr<const void> owner_;
        std::shared_ptr<const void> generation_;
        bool alive_ = false;
    };
    Hold hold() const;

    // Wraps `handler` so that it does nothing once the bound lifetime has ended.
    template <typename F>
    auto bind(F handler) const {
        return [context = *this, handler = std::move(handler)](auto&&... args) mutable {
            if (auto held = context.hold()) handler(std::forward<decltype(args)>(args)...);
        };
    }

    // Runs `task` on the executor, bound as above.
    void execute(Task task) const;

private:
    ExecutorPtr executor_;
    std::weak_ptr<const void> owner_;
    std::weak_ptr<const void> generation_;
    bool hasOwner_ = false;
    bool hasPool_ = false;
};

}  // namespace quorin::dispatch
