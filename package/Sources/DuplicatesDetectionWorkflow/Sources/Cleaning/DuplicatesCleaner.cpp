/*
 * Runs a cleaning request as one or more tasks of the cleaning service, publishes their progress
 * as observable properties and settles a single result promise. Creation schedules a delayed start
 * on the main thread; each run subscribes to its task's reports and outcome. When an outcome names
 * a volume that needs another cleaning option, the delegate is asked, the request is changed and
 * the run is repeated. Results add up across runs, and a stop request ends the sequence with what
 * has been gathered so far.
 */
#include "DuplicatesDetectionWorkflow/Sources/Cleaning/DuplicatesCleaner.h"

#include <cmath>

#include "base/Sources/GCD+Extensions.h"
#include "platform/dispatch/ChannelDebounce.h"
#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

std::shared_ptr<DuplicatesCleaner> DuplicatesCleaner::make(CleaningRequest cleaningRequest, DuplicatesDetectionSpecPtr spec,
                                                           std::weak_ptr<DuplicatesCleanerDelegate> delegate, dispatch::TimerService& timers) {
    auto cleaner = std::make_shared<DuplicatesCleaner>(Key{}, std::move(cleaningRequest), std::move(spec), std::move(delegate), timers);
    // Scheduled here and not in the constructor, because onMain() uses weak_from_this(), which is
    // still empty while the object is being constructed.
    cleaner->startItem_ = dispatch::asyncAfter(timers, kStartDelay, dispatch::mainExecutor(),
                                               cleaner->onMain().bind([raw = cleaner.get(), request = cleaner->cleaningRequest_] {
                                                   // A shared pointer captured here would keep the
                                                   // cleaner alive through the delay, and the
                                                   // destructor could not cancel the start.
                                                   raw->start(request);
                                               }));
    return cleaner;
}

DuplicatesCleaner::DuplicatesCleaner(Key, CleaningRequest cleaningRequest, DuplicatesDetectionSpecPtr spec,
                                     std::weak_ptr<DuplicatesCleanerDelegate> delegate, dispatch::TimerService& timers)
    : cleaningRequest_(std::move(cleaningRequest)), delegate_(std::move(delegate)), spec_(std::move(spec)), timers_(timers) {}

DuplicatesCleaner::~DuplicatesCleaner() {
    if (startItem_) startItem_->cancel();
}

const kv::PropertyTable& DuplicatesCleaner::propertyTable() const {
    using C = DuplicatesCleaner;
    // Built once and shared by all instances, as it holds member pointers and no instance data.
    // The names must match those passed to assign(). Writes to isStopping go through
    // setIsStopping().
    static const auto t =
        kv::PropertyTableBuilder<C>()
            .stored("fractionCompleted", &C::fractionCompleted_)
            .stored("progressDescription", &C::progressDescription_)
            .stored("sizeOfCleanedDuplicates", &C::sizeOfCleanedDuplicates_)
            .stored("latestProcessedURL", &C::latestProcessedURL_)
            .computed<bool>("isStopping", [](const C& c) { return c.isStopping_; }, [](C& c, bool v) { c.setIsStopping(v); })
            .stored("numberOfSuccessfulyCleanedDuplicates", &C::numberOfSuccessfulyCleanedDuplicates_)
            .stored("totalSizeOfSuccessfulyCleanedDuplicates", &C::totalSizeOfSuccessfulyCleanedDuplicates_)
            .stored("numberOfFailedCleanedDuplicates", &C::numberOfFailedCleanedDuplicates_)
            .stored("totalSizeOfFailedCleanedDuplicates", &C::totalSizeOfFailedCleanedDuplicates_)
            .build();
    return t;
}

dispatch::ExecutionContext DuplicatesCleaner::onMain() const {
    return dispatch::ExecutionContext(dispatch::mainExecutor(), weak_from_this(), releasePool_);
}

void DuplicatesCleaner::setIsStopping(bool value) {
    // One-way: writing false is ignored, so a stop request cannot be withdrawn.
    if (value) assign("isStopping", isStopping_, true);
}

// Works at any stage. Before the start there is no task, and the flag alone makes start() settle
// at once. During a run the task is cancelled and its outcome goes through complete(). While a
// question is open, the flag makes answer() finish whatever option was chosen.
void DuplicatesCleaner::stop() {
    if (cleaningTask_) cleaningTask_->cancel();
    setIsStopping(true);
}

void DuplicatesCleaner::start(const CleaningRequest& request) {
    TZAssertOnMainQueue();
    if (isStopping_) {
        finished_ = true;
        resultPromise_.succeed(accululatedCleaningResult_);
        return;
    }
    run(request);
}

void DuplicatesCleaner::run(const CleaningRequest& request) {
    // Each run replaces the task, so stop() reaches the latest one.
    cleaningTask_ = spec_->cleaningService()->perform(request);
    subscribe(cleaningTask_);
}

void DuplicatesCleaner::subscribe(const std::shared_ptr<CleaningTask>& task) {
    const auto context = onMain();
    // Progress may come quickly, so reports are debounced. Both callbacks use the main-thread
    // context, which lets the handlers change members without a lock.
    auto reports = dispatch::debounce(task->resultContainer(), kReportInterval, timers_, dispatch::mainExecutor());
    reports.onUpdate(context, [this](const CleaningReport& report) { handleReport(report); });
    reports.onComplete(context, [this](const Result<CleaningResult>& outcome) {
        if (outcome.ok()) {
            complete(outcome.value());
            return;
        }
        // The task ends with a result unless it could not run at all: the clean fails with why.
        logError(outcome.error());
        finished_ = true;
        assign("fractionCompleted", fractionCompleted_, 1.0);
        resultPromise_.fail(outcome.error());
    });
}

void DuplicatesCleaner::handleReport(const CleaningReport& report) {
    TZAssertOnMainQueue();
    if (const auto* changed = std::get_if<CleaningReport::ProgressChanged>(&report.value)) {
        handleProgress(changed->progress);
        return;
    }
    // std::get throws if the report holds another alternative, so a new kind of report needs its
    // own branch above.
    const auto& emitted = std::get<CleaningReport::DidEmitCleaningNote>(report.value);
    // A note without a node or URL leaves the last shown URL in place.
    if (!emitted.node) return;
    if (auto url = emitted.node->url()) assign("latestProcessedURL", latestProcessedURL_, std::optional<FileUrl>(std::move(*url)));
}

void DuplicatesCleaner::handleProgress(const CleaningProgress& progress) {
    // The task reports on its own run only, so the results of earlier runs are merged in before
    // anything is shown.
    const auto merged = accululatedCleaningResult_.progress.merged(progress);
    const double lowerBound = lowerBoundOfFractionCompleted_;
    // Squeezes the fraction into the range from the lower bound to 1. With a bound of 0.4, a
    // merged fraction of 0.5 shows as 0.5 * 0.6 + 0.4 = 0.7.
    const double shown = merged.fractionCompleted() * (1 - lowerBound) + lowerBound;
    // A run with no items yet reports 0/0: not a number the bar can show.
    if (!std::isnan(shown)) assign("fractionCompleted", fractionCompleted_, shown);
    assign("numberOfSuccessfulyCleanedDuplicates", numberOfSuccessfulyCleanedDuplicates_, merged.numberOfSuccededItems);
    assign("totalSizeOfSuccessfulyCleanedDuplicates", totalSizeOfSuccessfulyCleanedDuplicates_, merged.sizeOfSuccededItems);
    assign("numberOfFailedCleanedDuplicates", numberOfFailedCleanedDuplicates_, merged.numberOfFailedItems);
    assign("totalSizeOfFailedCleanedDuplicates", totalSizeOfFailedCleanedDuplicates_, merged.sizeOfFailedItems);
}

void DuplicatesCleaner::complete(const CleaningResult& result) {
    // Merged before any branch, so that each way of ending below includes this run's result.
    accululatedCleaningResult_.merge(result);
    const auto& volumeURL = result.volumeURLToChangeCleaningOption;
    if (!volumeURL) {
        finished_ = true;
        resultPromise_.succeed(accululatedCleaningResult_);
        return;
    }
    // The user asked to stop: no question and no further run.
    if (isStopping_) {
        finish();
        return;
    }
    askForVolume(*volumeURL);
}

void DuplicatesCleaner::askForVolume(const FileUrl& volumeURL) {
    const auto delegate = delegate_.lock();
    if (!delegate) {
        // With nobody to ask, the volume falls back to moving items to the trash and the clean
        // carries on.
        overrideOption(FileCleaningOptionBox::moveToTrashBox(), volumeURL.path().string());
        goOn();
        return;
    }
    // The number makes an answer count once. The first question gets 1; accepting its answer
    // raises the counter to 2, so a repeated answer still carrying 1 is dropped.
    const auto question = ++questionsAsked_;
    auto answered = onMain().bind([this, question, volumeURL](const FileCleaningOptionBoxPtr& option) {
        if (question != questionsAsked_ || finished_) return;
        ++questionsAsked_;
        answer(volumeURL, option);
    });
    // The answer may come on any thread; it is handled on the main thread.
    const bool asked = delegate->askForChangingCleaningOptionForVolumeURL(
        volumeURL, [answered = std::move(answered)](FileCleaningOptionBoxPtr option) mutable {
            dispatch::mainExecutor()->execute([answered, option = std::move(option)]() mutable { answered(option); });
        });
    if (!asked) {
        // The delegate declined to ask. Raising the counter voids an answer that may already be
        // queued, so it cannot start a run after finish().
        ++questionsAsked_;
        finish();
    }
}

void DuplicatesCleaner::answer(const FileUrl& volumeURL, const FileCleaningOptionBoxPtr& option) {
    // No option means the user chose not to go on; the clean still succeeds, with the result
    // gathered so far.
    if (!option || isStopping_) {
        finish();
        return;
    }
    overrideOption(option, volumeURL.path().string());
    goOn();
}

void DuplicatesCleaner::goOn() {
    // The fraction shown now becomes the floor for the next run, so the bar does not jump back
    // when the new task reports from zero. The override must already be in the request, since the
    // whole request is run again.
    lowerBoundOfFractionCompleted_ = fractionCompleted_;
    run(cleaningRequest_);
}

void DuplicatesCleaner::finish() {
    finished_ = true;
    // Set before the promise settles, so the property is already at 1 when the result is
    // delivered.
    assign("fractionCompleted", fractionCompleted_, 1.0);
    resultPromise_.succeed(accululatedCleaningResult_);
}

void DuplicatesCleaner::overrideOption(const FileCleaningOptionBoxPtr& option, const std::string& volumePath) {
    const auto& current = cleaningRequest_.cleaningRules ? cleaningRequest_.cleaningRules : CleaningRules::defaultRules();
    // The rules may be the shared defaults or belong to the caller too, so the override goes into
    // a copy. The cast relies on copy() returning a CleaningRules object.
    auto rules = std::static_pointer_cast<CleaningRules>(current->copy());
    auto options = rules->overridenCleaningOptionByVolumePath();
    // Replaces an earlier option for the same path and keeps those of other volumes, so answers
    // given in previous rounds still hold in the next run.
    options[volumePath] = option;
    rules->setOverridenCleaningOptionByVolumePath(std::move(options));
    cleaningRequest_.cleaningRules = std::move(rules);
}

}  // namespace quorin
