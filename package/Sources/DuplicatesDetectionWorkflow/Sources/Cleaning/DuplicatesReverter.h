#pragma once
// The main-thread face of one put back the session has started: the task's fraction as it comes
// (debounced to one per 0.1 s, the latest) and its result, handed on unchanged. It offers the same
// observable keys as DuplicatesCleaner so one screen shows either; only "fractionCompleted" moves.
//
// Every field is read and written on the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "CleaningService/Sources/Service/RevertingTask.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DetectionSessionSetup.h"
#include "platform/dispatch/Future.h"
#include "platform/dispatch/ReleasePool.h"
#include "platform/dispatch/TimerService.h"
#include "platform/kv/Object.h"

namespace quorin {

class DuplicatesReverter final : public kv::Object, public std::enable_shared_from_this<DuplicatesReverter> {
    struct Key {};

public:
    static constexpr std::chrono::milliseconds kReportInterval{100};

    // Main thread. Follows the task's channel from now on.
    static std::shared_ptr<DuplicatesReverter> make(std::shared_ptr<RevertingTask> revertingTask, DuplicatesDetectionSpecPtr spec,
                                                    dispatch::TimerService& timers = dispatch::TimerService::shared());
    DuplicatesReverter(Key, std::shared_ptr<RevertingTask> revertingTask, DuplicatesDetectionSpecPtr spec);

    const std::shared_ptr<RevertingTask>& revertingTask() const { return revertingTask_; }
    const DuplicatesDetectionSpecPtr& spec() const { return spec_; }
    // The task's result, or its failure.
    const dispatch::Future<RevertingResult>& resultFuture() const { return resultFuture_; }

    double fractionCompleted() const { return fractionCompleted_; }
    const std::optional<std::string>& progressDescription() const { return progressDescription_; }
    std::int64_t sizeOfCleanedDuplicates() const { return sizeOfCleanedDuplicates_; }
    const std::optional<FileUrl>& latestProcessedURL() const { return latestProcessedURL_; }
    bool isStopping() const { return isStopping_; }
    std::int64_t numberOfSuccessfulyCleanedDuplicates() const { return numberOfSuccessfulyCleanedDuplicates_; }
    std::int64_t totalSizeOfSuccessfulyCleanedDuplicates() const { return totalSizeOfSuccessfulyCleanedDuplicates_; }
    std::int64_t numberOfFailedCleanedDuplicates() const { return numberOfFailedCleanedDuplicates_; }
    std::int64_t totalSizeOfFailedCleanedDuplicates() const { return totalSizeOfFailedCleanedDuplicates_; }

    const kv::PropertyTable& propertyTable() const override;

private:
    void subscribe(dispatch::TimerService& timers);

    const std::shared_ptr<RevertingTask> revertingTask_;
    const DuplicatesDetectionSpecPtr spec_;
    dispatch::ReleasePool releasePool_;
    dispatch::Future<RevertingResult> resultFuture_;
    double fractionCompleted_ = 0;
    std::optional<std::string> progressDescription_;
    std::int64_t sizeOfCleanedDuplicates_ = 0;
    std::optional<FileUrl> latestProcessedURL_;
    bool isStopping_ = false;
    std::int64_t numberOfSuccessfulyCleanedDuplicates_ = 0;
    std::int64_t totalSizeOfSuccessfulyCleanedDuplicates_ = 0;
    std::int64_t numberOfFailedCleanedDuplicates_ = 0;
    std::int64_t totalSizeOfFailedCleanedDuplicates_ = 0;
};

}  // namespace quorin
