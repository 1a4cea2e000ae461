/*
 * Turns each request into a ScanningTask bound to the service's internal queue and registers it
 * with the base class.
 */
#include "ScanningService/Sources/Task/ScanningService.h"

namespace quorin {

ScanningService::ScanningService(std::shared_ptr<AppAgentsProvider> appAgentsProvider, ScanningTask::Options taskOptions,
                                 dispatch::ExecutorPtr taskStartExecutor)
    : BaseService(std::move(taskStartExecutor)), appAgentsProvider_(std::move(appAgentsProvider)), taskOptions_(std::move(taskOptions)) {}

std::shared_ptr<ScanningTask> ScanningService::perform(ScanningServiceRequest request) {
    // The request is moved in, but the provider and options are copied, because later calls need
    // them again.
    auto task = ScanningTask::make(std::move(request), appAgentsProvider_, internalQueue(), taskOptions_);
    addTask(task);
    return task;
}

}  // namespace quorin
