#pragma once
// The main-thread face of one clean, observed by the cleaning-progress screen. One second after it
// is made it has the cleaning service start the clean, and turns the task's reports (debounced to
// one per 0.1 s, the latest) into a fraction, counters and the file handled last.
//
// When a run stops at a volume that cannot take the chosen option, the session is asked (through
// DuplicatesCleanerDelegate) whether to clean that volume another way; with an answer the request's
// rules get that option for the volume and the task runs again with the same clean ID, which picks
// up the copies the earlier runs left. The shown fraction of a later run starts where the bar was.
// A clean the user is stopping asks nothing and starts no new run.
//
// `promise` completes once: with the results of every run merged, or, when a task's channel fails
// (the task could not run), with that failure, so the session never waits for ever and never shows
// a clean that failed as one that removed nothing; what earlier runs did stays in
// accululatedCleaningResult().
//
// Times are read from the given timer service (a virtual clock in tests). Every field is read and
// written on the main thread.
//
// Key-value keys (observable): "fractionCompleted", "progressDescription",
// "sizeOfCleanedDuplicates", "latestProcessedURL", "isStopping",
// "numberOfSuccessfulyCleanedDuplicates", "totalSizeOfSuccessfulyCleanedDuplicates",
// "numberOfFailedCleanedDuplicates", "totalSizeOfFailedCleanedDuplicates".

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CleaningService/Sources/Service/CleaningService.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DetectionSessionSetup.h"
#include "FileModel/Sources/Preferences/FileCleaningOption.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "platform/dispatch/DelayedWorkItem.h"
#include "platform/dispatch/Future.h"
#include "platform/dispatch/ReleasePool.h"
#include "platform/dispatch/TimerService.h"
#include "platform/kv/Object.h"

namespace quorin {

// The session that made the cleaner.
class DuplicatesCleanerDelegate {
public:
    // Called with the option to clean the volume with, or null to end the clean there.
    using CleaningOptionCallback = std::function<void(FileCleaningOptionBoxPtr)>;

    virtual ~DuplicatesCleanerDelegate() = default;
    // Passes the question on to the session's own delegate and returns true; returns false, without
    // calling `callback`, when the session has no delegate to ask.
    virtual bool askForChangingCleaningOptionForVolumeURL(const FileUrl& volumeURL, CleaningOptionCallback callback) = 0;
};

class DuplicatesCleaner final : public kv::Object, public LoggingObject, public std::enable_shared_from_this<DuplicatesCleaner> {
    struct Key {};

public:
    static constexpr std::chrono::milliseconds kStartDelay{1000};
    static constexpr std::chrono::milliseconds kReportInterval{100};

    // Main thread. Schedules the start of the clean with the request as it is now.
    static std::shared_ptr<DuplicatesCleaner> make(CleaningRequest cleaningRequest, DuplicatesDetectionSpecPtr spec,
                                                   std::weak_ptr<DuplicatesCleanerDelegate> delegate,
                                                   dispatch::TimerService& timers = dispatch::TimerService::shared());
    DuplicatesCleaner(Key, CleaningRequest cleaningRequest, DuplicatesDetectionSpecPtr spec, std::weak_ptr<DuplicatesCleanerDelegate> delegate,
                      dispatch::TimerService& timers);
    ~DuplicatesCleaner() override;

    const CleaningRequest& cleaningRequest() const { return cleaningRequest_; }
    const DuplicatesDetectionSpecPtr& spec() const { return spec_; }
    const std::shared_ptr<CleaningTask>& cleaningTask() const { return cleaningTask_; }
    const CleaningResult& accululatedCleaningResult() const { return accululatedCleaningResult_; }
    dispatch::Future<CleaningResult> resultPromise() const { return resultPromise_.future(); }

    double fractionCompleted() const { return fractionCompleted_; }
    double lowerBoundOfFractionCompleted() const { return lowerBoundOfFractionCompleted_; }
    const std::optional<std::string>& progressDescription() const { return progressDescription_; }
    std::int64_t sizeOfCleanedDuplicates() const { return sizeOfCleanedDuplicates_; }
    const std::optional<FileUrl>& latestProcessedURL() const { return latestProcessedURL_; }
    bool isStopping() const { return isStopping_; }
    std::int64_t numberOfSuccessfulyCleanedDuplicates() const { return numberOfSuccessfulyCleanedDuplicates_; }
    std::int64_t totalSizeOfSuccessfulyCleanedDuplicates() const { return totalSizeOfSuccessfulyCleanedDuplicates_; }
    std::int64_t numberOfFailedCleanedDuplicates() const { return numberOfFailedCleanedDuplicates_; }
    std::int64_t totalSizeOfFailedCleanedDuplicates() const { return totalSizeOfFailedCleanedDuplicates_; }

    // Stopping only ever goes from false to true: a false is ignored.
    void setIsStopping(bool value);
    // Main thread: the user's stop. Cancels the running task and marks the clean as stopping.
    void stop();

    std::string logAuthor() const override { return "DuplicatesCleaner"; }
    const kv::PropertyTable& propertyTable() const override;

private:
    void start(const CleaningRequest& request);
    void run(const CleaningRequest& request);
    void subscribe(const std::shared_ptr<CleaningTask>& task);
    void handleReport(const CleaningReport& report);
    void handleProgress(const CleaningProgress& progress);
    void complete(const CleaningResult& result);
    void askForVolume(const FileUrl& volumeURL);
    void answer(const FileUrl& volumeURL, const FileCleaningOptionBoxPtr& option);
    void goOn();
    void finish();
    void overrideOption(const FileCleaningOptionBoxPtr& option, const std::string& volumePath);
    dispatch::ExecutionContext onMain() const;

    CleaningRequest cleaningRequest_;
    const std::weak_ptr<DuplicatesCleanerDelegate> delegate_;
    const DuplicatesDetectionSpecPtr spec_;
    dispatch::ReleasePool releasePool_;
    double fractionCompleted_ = 0;
    std::optional<std::string> progressDescription_;
    std::int64_t sizeOfCleanedDuplicates_ = 0;
    std::optional<FileUrl> latestProcessedURL_;
    bool isStopping_ = false;
    std::int64_t numberOfSuccessfulyCleanedDuplicates_ = 0;
    std::int64_t totalSizeOfSuccessfulyCleanedDuplicates_ = 0;
    std::int64_t numberOfFailedCleanedDuplicates_ = 0;
    std::int64_t totalSizeOfFailedCleanedDuplicates_ = 0;
    CleaningResult accululatedCleaningResult_;
    double lowerBoundOfFractionCompleted_ = 0;
    std::shared_ptr<CleaningTask> cleaningTask_;
    dispatch::Promise<CleaningResult> resultPromise_;

    dispatch::TimerService& timers_;
    std::optional<dispatch::DelayedWorkItem> startItem_;
    // Each question is answered once; a later call of its callback is ignored.
    std::uint64_t questionsAsked_ = 0;
    bool finished_ = false;
};

}  // namespace quorin
