#pragma once
// The main-thread face of one running scan, observed by the scan screens: one fraction for the
// progress bar that never moves back, what is being done, the estimated size of the duplicates
// found so far, the file being looked at, and whether stopping may keep the results found so far.
// When the scan delivers its result it has the results store written (FreshResultsStore.h) and
// completes `promise` with the results and their statistics, or with the failure of the scan or
// of the store.
//
// Status updates of the task reach it debounced to one per 0.1 s (the latest), on the main thread;
// results may be kept once the scan has run 3.0 s. Times are read from the given timer service, so
// a virtual clock drives them in tests. Every field is read and written on the main thread.
//
// Key-value keys (observable): "indeterminate", "fractionCompleted", "progressDescription",
// "_sizeOfFoundDuplicates", "latestProcessedURL", "isStopping", "stopped",
// "canKeepResultsFromTimer", "canKeepResultsFromService", "isBackgroundMode"; derived:
// "sizeOfFoundDuplicates" (0 while indeterminate) and "canKeepResults" (determinate, after 3.0 s,
// and allowed by the task's latest status).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "DuplicatesDetectionWorkflow/Sources/Results/FreshResultsStore.h"
#include "ScanningService/Sources/Task/ScanningTask.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "platform/dispatch/ReleasePool.h"
#include "platform/dispatch/TimerService.h"
#include "platform/kv/Object.h"

namespace quorin {

class DuplicatesDetection final : public kv::Object, public LoggingObject, public std::enable_shared_from_this<DuplicatesDetection> {
    struct Key {};

public:
    static constexpr std::chrono::milliseconds kStatusInterval{100};
    static constexpr std::chrono::milliseconds kKeepResultsDelay{3000};

    // Main thread. Subscribes to the task's channel and starts the 3.0 s timer.
    static std::shared_ptr<DuplicatesDetection> make(std::shared_ptr<ScanningTask> scanningTask, DuplicatesDetectionSpecPtr spec,
                                                     dispatch::TimerService& timers = dispatch::TimerService::shared());
    DuplicatesDetection(Key, std::shared_ptr<ScanningTask> scanningTask, DuplicatesDetectionSpecPtr spec);
    ~DuplicatesDetection() override;

    const std::shared_ptr<ScanningTask>& scanningTask() const { return scanningTask_; }
    const DuplicatesDetectionSpecPtr& spec() const { return spec_; }
    // Completed once: the results and their statistics, or the failure.
    dispatch::Future<FreshResults> promise() const { return promise_.future(); }

    bool indeterminate() const { return indeterminate_; }
    double fractionCompleted() const { return fractionCompleted_; }
    double lowerBoundOfFractionCompleted() const { return lowerBoundOfFractionCompleted_; }
    // The fraction of the whole scan, before it is rebased on the lower bound.
    double rawFractionCompleted() const { return rawFractionCompleted_; }
    // The shown fraction for a raw one: the work left since `lowerBound`, measured from 0 to 1; a
    // lower bound of 0.9 or more still divides by 0.1, so the last tenth never jumps.
    static double rebasedFraction(double raw, double lowerBound);
    const std::optional<std::string>& progressDescription() const { return progressDescription_; }
    std::int64_t sizeOfFoundDuplicates() const { return indeterminate_ ? 0 : sizeOfFoundDuplicates_; }
    std::int64_t estimatedSizeOfFoundDuplicates() const { return sizeOfFoundDuplicates_; }
    const std::optional<FileUrl>& latestProcessedURL() const { return latestProcessedURL_; }
    double flushingToDBProgress() const { return flushingToDBProgress_; }
    bool isStopping() const { return isStopping_; }
    bool stopped() const { return stopped_; }
    bool canKeepResultsFromTimer() const { return canKeepResultsFromTimer_; }
    bool canKeepResultsFromService() const { return canKeepResultsFromService_; }
    bool canKeepResults() const { return !indeterminate_ && canKeepResultsFromTimer_ && canKeepResultsFromService_; }
    bool isBackgroundMode() const { return isBackgroundMode_; }

    // Stopping only ever goes from false to true: a false is ignored.
    void setIsStopping(bool value);
    void setStopped(bool value);
    // The determinate progress screen rebases the bar when it comes up (the fraction is announced).
    void setLowerBoundOfFractionCompleted(double value) { lowerBoundOfFractionCompleted_ = value; }
    void setFractionCompleted(double value) { assign("fractionCompleted", fractionCompleted_, value); }
    // Stored and passed on to the task.
    void setIsBackgroundMode(bool value);

    // Main thread: one (debounced) status of the task.
    void handleStatus(const ScanningStatus& status);
    // Main thread: one step of writing the results into the store.
    void flushStep();
    // Main thread: writes a finished scan into the results store.
    dispatch::Future<FreshResults> duplicatesDetectionResultsForScanningResult(std::shared_ptr<const ScanningServiceResult> result,
                                                                               StoreReplacementObserver observer = {});

    std::string logAuthor() const override { return "DuplicatesDetection"; }
    const kv::PropertyTable& propertyTable() const override;

private:
    void subscribe(dispatch::TimerService& timers);
    void phaseStep(ScanningPhase phase, double value);
    // Steps 6 and 7 of a phase step: the shown value from the raw one, never lower than before.
    void showRawFraction();
    // Posts the flush step to the main thread unless one is waiting there already: the steps are
    // all alike, and one per group of a large scan would flood the main thread.
    std::function<void()> flushStepPoster();

    const std::shared_ptr<ScanningTask> scanningTask_;
    const DuplicatesDetectionSpecPtr spec_;
    dispatch::ReleasePool releasePool_;
    bool indeterminate_ = true;
    double fractionCompleted_ = 0;
    double lowerBoundOfFractionCompleted_ = 0;
    double rawFractionCompleted_ = 0;
    std::optional<std::string> progressDescription_;
    std::int64_t sizeOfFoundDuplicates_ = 0;
    std::optional<FileUrl> latestProcessedURL_;
    dispatch::Promise<FreshResults> promise_;
    double flushingToDBProgress_ = 0;
    bool isStopping_ = false;
    bool stopped_ = false;
    bool canKeepResultsFromTimer_ = false;
    bool canKeepResultsFromService_ = false;
    bool isBackgroundMode_ = false;
    dispatch::TimerHandle keepResultsTimer_;
    const std::shared_ptr<std::atomic<bool>> flushStepWaiting_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace quorin
