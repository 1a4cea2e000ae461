#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontend.h"
#include "DuplicatesDetectionWorkflow/Sources/Progress/DuplicatesDetection.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/DuplicatesDetectionResults.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesMonitorManager.h"
#include "SpecificTools/Sources/Scheduler/SchedulerService.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

// How long after a scan the user is told what it found.
constexpr dispatch::Duration kScanCompletedNotificationDelay = std::chrono::milliseconds(2000);

// The monitor learns the threshold the clean's scan used for itself and, outside a review of its
// own findings, watches the scanned locations from now on.
void handCleanedLocationsToMonitor(DuplicatesMonitorManager& monitor, const DuplicatesDetectionSession* session,
                                   const CleaningResult& result, const DuplicatesDetectionStat& stat) {
    const auto results = session ? session->results() : nullptr;
    const auto rules = session ? session->localScanRules() : nullptr;
    const bool automaticThreshold = rules && rules->sizeThresholdOption() && rules->sizeThresholdOption()->isAutomatic();
    if (results && results->usedSizeThreshold() && automaticThreshold) monitor.updateAutomaticThresholdSize(*results->usedSizeThreshold());
    if (session && session->spec()->duplicatesMonitorReviewSpec()) return;
    monitor.add(stat.scanLocations(), results ? results->equivalenceCandidatesStorage() : nullptr, result.cleanedURLs, true, false);
}

}  // namespace

// --- scanning

void PresentationFrontend::startScan(Sender, Router&) {
    const auto monitor = duplicatesMonitorManager();
    if (monitor) monitor->pause();
    const auto& input = presentationModel()->inputModel();
    const auto session = input ? input->duplicatesDetectionSession() : nullptr;
    bool started = false;
    if (session) {
        const auto outcome = session->startDetection();
        if (!outcome.ok()) session->logError(outcome.error(), std::string("Scanning"), std::nullopt);
        started = outcome.ok();
    }
    if (!monitor) return;
    // A scan that never starts, or ends without results, announces no end: the monitor would stay
    // paused for good.
    const auto detection = started ? session->duplicatesDetection() : nullptr;
    if (!detection) {
        monitor->resume();
        return;
    }
    detection->promise().onFailure(dispatch::mainExecutor(), [weakMonitor = std::weak_ptr<DuplicatesMonitorManager>(monitor)](const Error&) {
        if (const auto monitor = weakMonitor.lock()) monitor->resume();
    });
}

void PresentationFrontend::didFinishScan(double, bool, const DuplicatesDetectionStat& stat, Router&) {
    const std::int64_t foundSize = stat.existingSize();
    if (notificationsPresenter_) {
        auto& timers = environment_.timers ? *environment_.timers : dispatch::TimerService::shared();
        // Never cancelled: the notice is due even when the window closes meanwhile.
        timers.after(kScanCompletedNotificationDelay, dispatch::mainExecutor(),
                     [presenter = notificationsPresenter_, foundSize] { presenter->presentScanCompletedNotification(foundSize); });
    }
    scheduleCleanReminder(foundSize);
    if (const auto monitor = duplicatesMonitorManager()) monitor->resume();
}

// --- cleaning

void PresentationFrontend::startClean(Sender sender, Router&) {
    // The clean takes the selection as stored: a command still applying its slices ends first, and
    // what it leaves selected is what is validated.
    if (const auto& phase = scanResultsPhase()) phase->completeSelectionChange();
    // Whoever sent it, nothing is cleaned that the screen on view forbids: nothing selected, the
    // similar-files tip still up, no results shown.
    if (router()->validationOfStartClean() != RouterValidationResult::enabled) return;
    const auto& model = presentationModel()->scanResultsModel();
    if (!model) return;
    // Straight from the brief summary, the user never saw which copies go.
    const bool isImmediate = state_ && !state_->reachedDetailedScanResults();
    const auto session = model->duplicatesDetectionSession();
    const auto running = session ? session->duplicatesCleaner() : nullptr;
    model->startClean(sender, isImmediate);
    const auto cleaner = session ? session->duplicatesCleaner() : nullptr;
    // A refused request, or one made while a clean already runs, starts nothing to animate.
    if (!cleaner || cleaner == running) return;
    auto* animator = appIconAnimator();
    if (!animator || animator->animating()) return;
    animator->switchOn();
    // The clean's end stops the animation: the finish that would stop it is not announced when the
    // session could not take the results in.
    cleaner->resultPromise().onComplete(executor(), [this](const Result<CleaningResult>&) {
        if (appIconAnimator_) appIconAnimator_->switchOff();
    });
}

void PresentationFrontend::didFinishClean(const CleaningResult& result, const DuplicatesDetectionStat& stat, Router&) {
    if (appIconAnimator_ && appIconAnimator_->animating()) appIconAnimator_->switchOff();
    if (notificationsPresenter_) notificationsPresenter_->presentCleanCompletedNotification(result);
    scheduleCleanReminder();
    if (const auto delegate = delegate_.lock()) delegate->didFinishClean(*this, result.didCleanPhotosItems);
    if (const auto monitor = duplicatesMonitorManager()) handCleanedLocationsToMonitor(*monitor, duplicatesDetectionSession().get(), result, stat);
}

}  // namespace quorin
