#pragma once
// Where a context runs: the main executor or a private serial queue. A context and its objects are
// used only on their queue; sync() runs inline when already there, so a context's own code may
// call it again without deadlocking.

#include <functional>
#include <memory>

namespace quorin::objectstore {

class ContextQueue {
public:
    virtual ~ContextQueue() = default;
    virtual bool isMainQueue() const = 0;
    virtual bool isCurrent() const = 0;
    virtual void async(std::function<void()> work) = 0;
    virtual void sync(const std::function<void()>& work) = 0;
    // Main queues: runs `work` once the current main-loop turn ends.
    virtual void atEndOfTurn(std::function<void()> work) = 0;
};

}  // namespace quorin::objectstore
