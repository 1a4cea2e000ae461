#include "FileServices/Sources/Service/BaseService.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "base/Sources/GCD+Extensions.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin {

dispatch::ExecutorPtr serviceTaskExecutor() {
    static dispatch::ThreadPool* const pool = new dispatch::ThreadPool("quorin.service-tasks", 8);  // never destroyed
    static const dispatch::ExecutorPtr executor = pool->executor(dispatch::QoS::utility);
    return executor;
}

// The task lists. Read and changed only on the service's queue; the work queued there holds this
// record rather than the service, so a service destroyed on another thread leaves it nothing
// dangling.
struct BaseService::Tasks {
    dispatch::ExecutorPtr startExecutor;
    dispatch::ExecutionContext context;
    std::deque<std::shared_ptr<TaskBridge>> queued;
    std::vector<std::shared_ptr<TaskBridge>> running;

    Tasks(dispatch::ExecutorPtr startExecutor, dispatch::ExecutionContext context)
        : startExecutor(std::move(startExecutor)), context(std::move(context)) {}

    std::vector<std::shared_ptr<TaskBridge>> fetchTasksToRun() {
        if (static_cast<int>(running.size()) >= kMaxTasksToRun || queued.empty()) return {};
        auto next = std::move(queued.front());
        queued.pop_front();
        return {std::move(next)};
    }

    static void tryToStartTasks(const std::shared_ptr<Tasks>& self) {
        for (auto& task : self->fetchTasksToRun()) {
            self->running.push_back(task);
            // The handler holds neither the lists (the task's result would keep them alive through
            // it) nor the task: it knows the task by address, and the running list owns it.
            const TaskBridge* identity = task.get();
            task->completionFuture().onComplete(self->context, [weak = std::weak_ptr<Tasks>(self), identity](const Result<void>&) {
                const auto tasks = weak.lock();
                if (!tasks) return;
                std::erase_if(tasks->running, [identity](const auto& running) { return running.get() == identity; });
                tryToStartTasks(tasks);
            });
            self->startExecutor->execute([task] { task->start(); });
        }
    }
};

BaseService::BaseService() : BaseService(serviceTaskExecutor()) {}

BaseService::BaseService(dispatch::ExecutorPtr taskStartExecutor)
    : internalQueue_(TZBuildInternalDispatchQueue("base-service")),
      context_(internalQueue_, releasePool_),
      tasks_(std::make_shared<Tasks>(std::move(taskStartExecutor), context_)) {}

BaseService::~BaseService() {
    // Handlers bound to the service are dropped first; one already running finishes before the
    // step below, which the queue runs after it.
    releasePool_.drain();
    internalQueue_->execute([tasks = tasks_] {
        auto unstarted = std::move(tasks->queued);
        tasks->queued.clear();
        for (auto& task : unstarted) task->cancelUnstarted();
    });
}

void BaseService::addTask(std::shared_ptr<TaskBridge> task) {
    internalQueue_->execute([tasks = tasks_, task = std::move(task)]() mutable {
        tasks->queued.push_back(std::move(task));
        Tasks::tryToStartTasks(tasks);
    });
}

}  // namespace quorin
