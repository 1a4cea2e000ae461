#pragma once
// The entry point of cleaning: one task per clean or put back request, run one at a time in the
// order performed (BaseService). perform() returns the task at once, before it starts; the caller
// observes its channel and may cancel it.

#include <memory>

#include "CleaningService/Sources/Service/CleaningTask.h"
#include "CleaningService/Sources/Service/RevertingTask.h"
#include "FileServices/Sources/Service/BaseService.h"

namespace quorin {

class CleaningService final : public BaseService {
public:
    CleaningService(std::shared_ptr<AppAgentsProvider> appAgentsProvider, std::shared_ptr<FallbackCleaningPolicyHolder> holder,
                    CleaningTaskOptions taskOptions = {}, dispatch::ExecutorPtr taskStartExecutor = serviceTaskExecutor());

    const std::shared_ptr<AppAgentsProvider>& appAgentsProvider() const { return appAgentsProvider_; }
    const std::shared_ptr<FallbackCleaningPolicyHolder>& fallbackCleaningPolicyHolder() const { return fallbackCleaningPolicyHolder_; }

    std::shared_ptr<CleaningTask> perform(CleaningRequest request);
    std::shared_ptr<RevertingTask> perform(RevertingRequest request);

private:
    const std::shared_ptr<AppAgentsProvider> appAgentsProvider_;
    const std::shared_ptr<FallbackCleaningPolicyHolder> fallbackCleaningPolicyHolder_;
    const CleaningTaskOptions taskOptions_;
};

}  // namespace quorin
