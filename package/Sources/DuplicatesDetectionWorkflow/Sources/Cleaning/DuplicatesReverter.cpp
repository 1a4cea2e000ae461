/*
 * Follows a put back that is already running and mirrors it for observers. The task's one channel
 * is used twice: the constructor copies its completion into a future the object owns, and
 * subscribe() takes its debounced reports to the main thread, where they move the fraction. The
 * result takes no part in the debounce or the hop to the main thread. make() has to run both steps
 * in order, construction first and then subscription.
 */
#include "DuplicatesDetectionWorkflow/Sources/Cleaning/DuplicatesReverter.h"

#include "base/Sources/GCD+Extensions.h"
#include "platform/dispatch/ChannelDebounce.h"
#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

// A future of its own: a waiter that cancels it must not end the task's channel.
dispatch::Future<RevertingResult> revertingResultOf(const RevertingTask& task) {
    dispatch::Promise<RevertingResult> result;
    // The immediate executor runs the handler wherever the task completes, so it touches nothing
    // but its own copy of the promise. Success and failure are both passed on as they come.
    task.resultContainer().onComplete(dispatch::immediateExecutor(),
                                      [result](const Result<RevertingResult>& outcome) { result.complete(outcome); });
    return result.future();
}

}  // namespace

std::shared_ptr<DuplicatesReverter> DuplicatesReverter::make(std::shared_ptr<RevertingTask> revertingTask, DuplicatesDetectionSpecPtr spec,
                                                             dispatch::TimerService& timers) {
    auto reverter = std::make_shared<DuplicatesReverter>(Key{}, std::move(revertingTask), std::move(spec));
    // Cannot move into the constructor: weak_from_this() is empty until make_shared has handed the
    // object to its shared pointer.
    reverter->subscribe(timers);
    return reverter;
}

// The task must not be null, since it is dereferenced here. The future is made from the member,
// not from the parameter, which has been moved from by then; this works because revertingTask_ is
// declared before resultFuture_.
DuplicatesReverter::DuplicatesReverter(Key, std::shared_ptr<RevertingTask> revertingTask, DuplicatesDetectionSpecPtr spec)
    : revertingTask_(std::move(revertingTask)), spec_(std::move(spec)), resultFuture_(revertingResultOf(*revertingTask_)) {}

const kv::PropertyTable& DuplicatesReverter::propertyTable() const {
    using R = DuplicatesReverter;
    // One table serves every instance, as it holds member pointers and no values.
    static const auto t = kv::PropertyTableBuilder<R>()
                              .stored("fractionCompleted", &R::fractionCompleted_)
                              .stored("progressDescription", &R::progressDescription_)
                              .stored("sizeOfCleanedDuplicates", &R::sizeOfCleanedDuplicates_)
                              .stored("latestProcessedURL", &R::latestProcessedURL_)
                              .stored("isStopping", &R::isStopping_)
                              .stored("numberOfSuccessfulyCleanedDuplicates", &R::numberOfSuccessfulyCleanedDuplicates_)
                              .stored("totalSizeOfSuccessfulyCleanedDuplicates", &R::totalSizeOfSuccessfulyCleanedDuplicates_)
                              .stored("numberOfFailedCleanedDuplicates", &R::numberOfFailedCleanedDuplicates_)
                              .stored("totalSizeOfFailedCleanedDuplicates", &R::totalSizeOfFailedCleanedDuplicates_)
                              .build();
    return t;
}

void DuplicatesReverter::subscribe(dispatch::TimerService& timers) {
    const auto main = dispatch::mainExecutor();
    // The context refers to the object weakly, so the subscription does not become another owner
    // of it.
    const dispatch::ExecutionContext onMain(main, weak_from_this(), releasePool_);
    auto reports = dispatch::debounce(revertingTask_->resultContainer(), kReportInterval, timers, main);
    reports.onUpdate(onMain, [this](const RevertingReport& report) {
        TZAssertOnMainQueue();
        // The key must be the one propertyTable() gives for this same field.
        assign("fractionCompleted", fractionCompleted_, report.progressChanged);
    });
}

}  // namespace quorin
