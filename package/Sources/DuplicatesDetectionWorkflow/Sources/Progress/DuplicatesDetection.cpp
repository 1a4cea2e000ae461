/*
 * Follows one scanning task, turns its statuses into observable progress, and at the end of the
 * scan writes the results and settles the promise with the outcome. Debounced statuses drive the
 * phase text and the bar on the main executor; a successful scan starts the write, whose progress
 * calls feed the last hundredth of the bar. Progress is held as a raw fraction of the whole work
 * and shown rebased to where the bar began, and the steps here only ever raise the fraction shown.
 */
#include "DuplicatesDetectionWorkflow/Sources/Progress/DuplicatesDetection.h"

#include <algorithm>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "base/Sources/GCD+Extensions.h"
#include "platform/dispatch/ChannelDebounce.h"
#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

constexpr const char* kBuildingFolderMap = "Building folder map\u2026";
constexpr const char* kLookingForDuplicates = "Looking for duplicates\u2026";
constexpr const char* kApplyingSmartSelection = "Applying Smart Selection\u2026";
constexpr const char* kPreparingDuplicatesList = "Preparing duplicates list\u2026";

std::string progressText(const char* key) { return DuplicatesDetectionWorkflowModule::localized(key); }

}  // namespace

std::shared_ptr<DuplicatesDetection> DuplicatesDetection::make(std::shared_ptr<ScanningTask> scanningTask, DuplicatesDetectionSpecPtr spec,
                                                               dispatch::TimerService& timers) {
    // Subscribing has to wait until make_shared has returned: inside the constructor
    // weak_from_this() would still be empty, and the callbacks are bound to it.
    auto detection = std::make_shared<DuplicatesDetection>(Key{}, std::move(scanningTask), std::move(spec));
    detection->subscribe(timers);
    return detection;
}

DuplicatesDetection::DuplicatesDetection(Key, std::shared_ptr<ScanningTask> scanningTask, DuplicatesDetectionSpecPtr spec)
    : scanningTask_(std::move(scanningTask)), spec_(std::move(spec)) {}

DuplicatesDetection::~DuplicatesDetection() { keepResultsTimer_.cancel(); }

const kv::PropertyTable& DuplicatesDetection::propertyTable() const {
    using D = DuplicatesDetection;
    // Built once and shared by all instances. The latched flags and the background mode go through
    // their setters, so a write by key obeys the same rules as a call. The dependent entries tie
    // the two derived values to the stored ones they are computed from.
    static const auto t =
        kv::PropertyTableBuilder<D>()
            .stored("indeterminate", &D::indeterminate_)
            .stored("fractionCompleted", &D::fractionCompleted_)
            .stored("progressDescription", &D::progressDescription_)
            .stored("_sizeOfFoundDuplicates", &D::sizeOfFoundDuplicates_)
            .stored("latestProcessedURL", &D::latestProcessedURL_)
            .computed<bool>("isStopping", [](const D& d) { return d.isStopping_; }, [](D& d, bool v) { d.setIsStopping(v); })
            .computed<bool>("stopped", [](const D& d) { return d.stopped_; }, [](D& d, bool v) { d.setStopped(v); })
            .stored("canKeepResultsFromTimer", &D::canKeepResultsFromTimer_)
            .stored("canKeepResultsFromService", &D::canKeepResultsFromService_)
            .computed<bool>("isBackgroundMode", [](const D& d) { return d.isBackgroundMode_; },
                            [](D& d, bool v) { d.setIsBackgroundMode(v); })
            .computed<std::int64_t>("sizeOfFoundDuplicates", [](const D& d) { return d.sizeOfFoundDuplicates(); })
            .computed<bool>("canKeepResults", [](const D& d) { return d.canKeepResults(); })
            .dependent("sizeOfFoundDuplicates", {"indeterminate", "_sizeOfFoundDuplicates"})
            .dependent("canKeepResults", {"indeterminate", "canKeepResultsFromTimer", "canKeepResultsFromService"})
            .build();
    return t;
}

void DuplicatesDetection::subscribe(dispatch::TimerService& timers) {
    const auto main = dispatch::mainExecutor();
    // The callbacks below capture a bare this, so they have to run through this context, which
    // carries the weak pointer to the detection.
    const dispatch::ExecutionContext onMain(main, weak_from_this(), releasePool_);
    auto statuses = dispatch::debounce(scanningTask_->resultContainer(), kStatusInterval, timers, main);
    statuses.onUpdate(onMain, [this](const ScanningStatusSnapshot& status) {
        if (status) handleStatus(*status);
    });
    statuses.onComplete(onMain, [this](const Result<ScanningServiceResult>& outcome) {
        if (!outcome.ok()) {
            promise_.fail(outcome.error());
            return;
        }
        auto written = duplicatesDetectionResultsForScanningResult(std::make_shared<const ScanningServiceResult>(outcome.value()));
        // Captures a copy of the promise instead of this, so the outcome of the write can be
        // passed on without the detection.
        written.onComplete(dispatch::immediateExecutor(), [promise = promise_](const Result<FreshResults>& result) { promise.complete(result); });
    });
    keepResultsTimer_ = timers.after(kKeepResultsDelay, main, onMain.bind([this] { assign("canKeepResultsFromTimer", canKeepResultsFromTimer_, true); }));
}

void DuplicatesDetection::setIsStopping(bool value) {
    // A one-way latch: false is ignored, so a detection that is stopping cannot be set back to
    // running.
    if (value) assign("isStopping", isStopping_, true);
}

void DuplicatesDetection::setStopped(bool value) {
    if (value) assign("stopped", stopped_, true);
}

void DuplicatesDetection::setIsBackgroundMode(bool value) {
    assign("isBackgroundMode", isBackgroundMode_, value);
    scanningTask_->updateIsBackgroundMode(value);
}

void DuplicatesDetection::handleStatus(const ScanningStatus& status) {
    TZAssertOnMainQueue();
    phaseStep(status.phase(), status.estimatedCompletionFraction());
    assign("canKeepResultsFromService", canKeepResultsFromService_, status.canKeepResults());
    assign("_sizeOfFoundDuplicates", sizeOfFoundDuplicates_, status.estimatedSizeOfFoundDuplicates());
    // While stopping, each status clears the URL instead of showing a new one. Otherwise a status
    // without a URL leaves the last one in place.
    if (isStopping_) {
        assign("latestProcessedURL", latestProcessedURL_, std::optional<FileUrl>());
        return;
    }
    if (auto url = status.latestProcessedURL()) assign("latestProcessedURL", latestProcessedURL_, std::optional<FileUrl>(std::move(*url)));
}

// Maps the fraction of a phase onto the whole work: matching covers 0 to 0.98, so half done is
// 0.49, and autoselection covers 0.98 to 0.99, leaving the rest to flushStep(). The first two
// phases leave the raw fraction as it was.
void DuplicatesDetection::phaseStep(ScanningPhase phase, double value) {
    const char* text = kBuildingFolderMap;
    switch (phase) {
        case ScanningPhase::initial:
        case ScanningPhase::enumerating:
            break;
        case ScanningPhase::matchingAndAccumulating:
            text = kLookingForDuplicates;
            rawFractionCompleted_ = value * 0.98;
            break;
        case ScanningPhase::differencesDetectionAndAutoselection:
        case ScanningPhase::finished:
            text = kApplyingSmartSelection;
            rawFractionCompleted_ = 0.98 + value * 0.01;
            break;
    }
    if (isStopping_) text = kApplyingSmartSelection;
    assign("progressDescription", progressDescription_, std::optional<std::string>(progressText(text)));
    if (phase == ScanningPhase::enumerating) {
        assign("indeterminate", indeterminate_, true);
        return;
    }
    // On leaving the indeterminate state the current raw fraction becomes the zero of the bar, so
    // the bar does not start with a jump. Once stopping, neither the state nor the lower bound is
    // changed here.
    if (indeterminate_ && !isStopping_) {
        assign("indeterminate", indeterminate_, false);
        lowerBoundOfFractionCompleted_ = rawFractionCompleted_;
    }
    showRawFraction();
}

// With a lower bound of 0.2, a raw 0.6 shows as 0.4 / 0.8 = 0.5. The floor of 0.1 keeps the
// divisor from reaching zero: from a lower bound of 0.98, a raw 0.99 shows as 0.1.
double DuplicatesDetection::rebasedFraction(double raw, double lowerBound) { return (raw - lowerBound) / std::max(1.0 - lowerBound, 0.1); }

void DuplicatesDetection::showRawFraction() {
    // NaN fails every comparison, so the negated test below returns for it, where "shown <=
    // fractionCompleted_" would let it through. The same test drops a fraction lower than the one
    // shown.
    const double shown = rebasedFraction(rawFractionCompleted_, lowerBoundOfFractionCompleted_);
    // A status before the task has any totals carries no number: it must not reach the bar.
    if (!(shown > fractionCompleted_)) return;
    assign("fractionCompleted", fractionCompleted_, shown);
}

void DuplicatesDetection::flushStep() {
    assign("progressDescription", progressDescription_, std::optional<std::string>(progressText(kPreparingDuplicatesList)));
    // The write fills the last hundredth: half written gives 0.995.
    rawFractionCompleted_ = 0.99 + flushingToDBProgress_ * 0.01;
    showRawFraction();
}

// The returned function merges bursts: while one step waits on the main executor, further calls
// return at once. It uses only its captures, so it may be called after the detection is gone, and
// the step then does nothing.
std::function<void()> DuplicatesDetection::flushStepPoster() {
    return [weak = weak_from_this(), waiting = flushStepWaiting_] {
        if (waiting->exchange(true)) return;
        dispatch::mainExecutor()->execute([weak, waiting] {
            // Cleared before the step reads the progress: cleared afterwards, a call arriving
            // during the step would be dropped and its progress not shown.
            waiting->store(false);
            if (auto held = weak.lock()) held->flushStep();
        });
    };
}

dispatch::Future<FreshResults> DuplicatesDetection::duplicatesDetectionResultsForScanningResult(
    std::shared_ptr<const ScanningServiceResult> result, StoreReplacementObserver observer) {
    return writeFreshResults(spec_, scanningTask_->request(), std::move(result), flushStepPoster(), std::move(observer));
}

}  // namespace quorin
