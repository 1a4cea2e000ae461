#pragma once
// The vocabulary shared by the folder walks and their callers: the status every walk operation
// asks first, the operation queue a walk runs on (the caller's), and what a caller may do with a
// walk it was handed.

#include <functional>
#include <memory>
#include <vector>

#include "FileServices/Sources/Enumeration/EnumerationSpecification.h"
#include "platform/dispatch/OperationQueue.h"

namespace quorin {

enum class FileSystemEnumerationStatus { allowed, paused, canceled };

using FileSystemEnumerationStatusFunction = std::function<FileSystemEnumerationStatus()>;

// Where a walk's operations run. The walk sets no width: the queue decides how many run at once.
class FileSystemEnumerationOperationQueue {
public:
    virtual ~FileSystemEnumerationOperationQueue() = default;
    // Runs `operation` once, later, on one of the queue's threads.
    virtual void addOperation(std::function<void()> operation) = 0;
    // Blocks the calling thread until every operation has run, including operations added while
    // waiting. Must not be called from one of the queue's own operations.
    virtual void waitUntilAllOperationsAreFinished() = 0;
};

// The platform operation queue as a walk's queue.
class PlatformEnumerationOperationQueue final : public FileSystemEnumerationOperationQueue {
public:
    explicit PlatformEnumerationOperationQueue(std::shared_ptr<dispatch::OperationQueue> queue) : queue_(std::move(queue)) {}

    void addOperation(std::function<void()> operation) override { queue_->addOperation(std::move(operation)); }
    void waitUntilAllOperationsAreFinished() override { queue_->waitUntilAllOperationsAreFinished(); }
    const std::shared_ptr<dispatch::OperationQueue>& queue() const { return queue_; }

private:
    std::shared_ptr<dispatch::OperationQueue> queue_;
};

class FileSystemEnumerator {
public:
    virtual ~FileSystemEnumerator() = default;
    // Queues the roots of `specifications`, in order, and returns at once.
    virtual void enumerate(const std::vector<EnumerationSpecification>& specifications, bool recursively,
                           FileSystemEnumerationStatusFunction status) = 0;
    // Queues again, in parking order, the work parked while the walk was paused.
    virtual void resumeQueuedRequests() = 0;
};

}  // namespace quorin
