#pragma once
// The base of the services that run long tasks (scanning, cleaning, media-library enumeration).
// A service queues the tasks it is given and runs them one at a time, in the order they were
// added: a task starts once the one before it has completed its result, whatever the outcome.
// Cancelling a task removes it from nothing: a task cancelled while queued still starts when its
// turn comes (and ends its result at once).
//
// Threads: the lists of queued and running tasks live on the service's own serial queue
// ("com.tervex.base-service.internal-queue", utility QoS); addTask() may be called from any
// thread. start() runs on the service-task pool (serviceTaskExecutor()), a pool of its own: a task
// may block there while its work runs on the enumeration, scan or background pools, and no work
// of those pools ever waits for a thread of this one.
//
// Lifetime: the service is an execution context (its queue and its release pool); handlers bound
// to it never run once it is gone. A task already started runs on without it. Tasks still queued
// when the service goes are never started: they are completed as cancelled (cancelUnstarted()),
// so no one waits on them forever. The service may be destroyed on any thread.

#include <memory>

#include "FileServices/Sources/Service/TaskBridge.h"
#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/ReleasePool.h"
#include "platform/dispatch/SerialQueue.h"

namespace quorin {

// The utility lane of the process-wide pool that runs task starts (made on first use, never
// destroyed). Each service runs one task at a time, so the pool's eight threads give room for
// eight services with a task blocking in start() at once.
dispatch::ExecutorPtr serviceTaskExecutor();

class BaseService {
public:
    static constexpr int kMaxTasksToRun = 1;

    BaseService();
    // Starts tasks on `taskStartExecutor` instead of serviceTaskExecutor().
    explicit BaseService(dispatch::ExecutorPtr taskStartExecutor);
    virtual ~BaseService();
    BaseService(const BaseService&) = delete;
    BaseService& operator=(const BaseService&) = delete;

protected:
    // Hands the task to the service and returns at once; the task is queued on the service's queue
    // and started when its turn comes. Subclasses call it from their perform operations right
    // after creating the task, and return the task to their caller.
    void addTask(std::shared_ptr<TaskBridge> task);

    const std::shared_ptr<dispatch::SerialQueue>& internalQueue() const { return internalQueue_; }
    // The service's queue as the executor its handlers run on.
    dispatch::ExecutorPtr executor() const { return internalQueue_; }
    // Handlers bound to it run on the service's queue, and only while the service lives.
    const dispatch::ExecutionContext& context() const { return context_; }
    dispatch::ReleasePool& releasePool() { return releasePool_; }

private:
    struct Tasks;

    std::shared_ptr<dispatch::SerialQueue> internalQueue_;
    dispatch::ReleasePool releasePool_;
    dispatch::ExecutionContext context_;
    std::shared_ptr<Tasks> tasks_;
};

}  // namespace quorin
