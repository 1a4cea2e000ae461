#pragma once
// The entry point of cleaning: one task per clean or put back request, run one at a time in the
// order performed (BaseService). perform() returns the task at once, before it starts; the caller
// observes its channel and may cancel it.

#include <filesystem>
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
    // When a clean or a put back on the store file was stopped (its mark is there,
    // InterruptedWork.h), a task that only reconciles the store with its files, queued as any
    // other; completes at once otherwise. A launch calls it before anything else opens the store.
    dispatch::Future<void> recoverInterruptedWork(const std::filesystem::path& storeFile);

private:
    const std::shared_ptr<AppAgentsProvider> appAgentsProvider_;
    const std::shared_ptr<FallbackCleaningPolicyHolder> fallbackCleaningPolicyHolder_;
    const CleaningTaskOptions taskOptions_;
};

}  // namespace quorin
