#pragma once
// An operation queue as an executor: futures run their work as operations of the queue, so the
// queue's width (narrowed in background mode) bounds them too.

#include <memory>
#include <string>

#include "platform/dispatch/Executor.h"
#include "platform/dispatch/OperationQueue.h"

namespace quorin {

class WorkQueueExecutor final : public dispatch::Executor {
public:
    explicit WorkQueueExecutor(std::shared_ptr<dispatch::OperationQueue> queue) : queue_(std::move(queue)) {}

    void execute(dispatch::Task task) override { queue_->addOperation(std::move(task)); }
    // Work never runs inline on the caller, whatever thread it is.
    bool isCurrent() const override { return false; }
    const std::string& label() const override { return queue_->name(); }

private:
    std::shared_ptr<dispatch::OperationQueue> queue_;
};

}  // namespace quorin
