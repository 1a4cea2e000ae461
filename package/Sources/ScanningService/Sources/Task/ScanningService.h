#pragma once
// The service through which the detection workflow runs scans: one task per request, run one at a
// time in the order performed (BaseService). perform() returns the task at once, before it starts;
// the caller observes its result channel and may cancel it.

#include <memory>

#include "FileServices/Sources/AppAgents/AppAgentsProvider.h"
#include "FileServices/Sources/Service/BaseService.h"
#include "ScanningService/Sources/Results/DetectionRecords.h"
#include "ScanningService/Sources/Task/ScanningTask.h"

namespace quorin {

class ScanningService final : public BaseService {
public:
    using Duplicate = ScanningServiceDuplicate;
    using Equivalence = ScanningServiceEquivalence;
    using DetectionResult = ScanningServiceDetectionResult;

    // Tasks start on `taskStartExecutor` (the services' shared pool unless a test holds them).
    explicit ScanningService(std::shared_ptr<AppAgentsProvider> appAgentsProvider, ScanningTask::Options taskOptions = {},
                             dispatch::ExecutorPtr taskStartExecutor = serviceTaskExecutor());

    const std::shared_ptr<AppAgentsProvider>& appAgentsProvider() const { return appAgentsProvider_; }
    std::shared_ptr<ScanningTask> perform(ScanningServiceRequest request);

private:
    const std::shared_ptr<AppAgentsProvider> appAgentsProvider_;
    const ScanningTask::Options taskOptions_;
};

}  // namespace quorin
