#include "CleaningService/Sources/Service/CleaningService.h"

namespace quorin {

CleaningService::CleaningService(std::shared_ptr<AppAgentsProvider> appAgentsProvider, std::shared_ptr<FallbackCleaningPolicyHolder> holder,
                                 CleaningTaskOptions taskOptions, dispatch::ExecutorPtr taskStartExecutor)
    : BaseService(std::move(taskStartExecutor)),
      appAgentsProvider_(std::move(appAgentsProvider)),
      fallbackCleaningPolicyHolder_(std::move(holder)),
      taskOptions_(std::move(taskOptions)) {}

std::shared_ptr<CleaningTask> CleaningService::perform(CleaningRequest request) {
    auto task = std::make_shared<CleaningTask>(std::move(request), internalQueue(), appAgentsProvider_, fallbackCleaningPolicyHolder_,
                                               taskOptions_);
    addTask(task);
    return task;
}

std::shared_ptr<RevertingTask> CleaningService::perform(RevertingRequest request) {
    auto task = std::make_shared<RevertingTask>(std::move(request), internalQueue(), appAgentsProvider_, taskOptions_);
    addTask(task);
    return task;
}

}  // namespace quorin
