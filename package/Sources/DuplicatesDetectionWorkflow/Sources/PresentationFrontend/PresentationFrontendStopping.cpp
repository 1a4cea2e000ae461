#include "DuplicatesDetectionWorkflow/Sources/Analytics/AnalyticsSender.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontend.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "SpecificTools/Sources/Analytics/UserActionAnalytics.h"
#include "SpecificTools/Sources/Scheduler/SchedulerService.h"

namespace quorin {

namespace {

constexpr const char* kStartOverEventAction = "Start Over";
constexpr int kStartOverQuestionConfirmIndex = 0;

}  // namespace

void PresentationFrontend::askOfTermination(Router&, const TerminationSuspender& suspender) {
    // The application waits for every listener that suspended, so this comes before anything else.
    const auto resume = suspender.suspend();
    const auto session = duplicatesDetectionSession();
    const auto question = session ? quitQuestionFor(session->progressKind()) : std::nullopt;
    if (!question) {
        resume.resume(false);
        return;
    }
    const bool asked = askQuestion(*question, [resume](int optionIndex) { resume.resume(optionIndex == kFrontendQuestionCancelIndex); });
    // Nobody can answer, and a suspension nobody ends would keep the application from ever
    // quitting; the work's own stores survive an interruption, so the user's request stands.
    if (!asked) resume.resume(false);
}

void PresentationFrontend::stopScan(Sender, Router&) { currentPhase()->stop(); }

void PresentationFrontend::stopClean(Sender, Router&) {
    currentPhase()->stop();
    // Read without making the animator: one never made has nothing running.
    if (appIconAnimator_ && appIconAnimator_->animating()) appIconAnimator_->switchOff();
}

void PresentationFrontend::rescan(Sender, Router&) {
    const std::weak_ptr<DuplicatesDetectionSession> askedSession = duplicatesDetectionSession();
    askQuestion(FrontendQuestion::rescan, [weakFrontend = weak_from_this(), askedSession](int optionIndex) {
        if (optionIndex != kStartOverQuestionConfirmIndex) return;
        const auto frontend = weakFrontend.lock();
        const auto session = askedSession.lock();
        // The user agreed to discard the results on view when asked, not those of a later session.
        if (!frontend || !session || session != frontend->duplicatesDetectionSession()) return;
        // A rescan would destroy the monitor's own store.
        if (session->spec()->duplicatesMonitorReviewSpec()) return;
        session->rescan().onComplete(frontend->executor(), [session](const Result<void>& started) {
            if (!started.ok()) session->logError(started.error(), std::string("Rescanning"), std::nullopt);
        });
    });
}

bool PresentationFrontend::mayStartOver() const { return router()->validationOfStartOverWorkflow() == RouterValidationResult::enabled; }

void PresentationFrontend::resetWorkflow(Router&) {
    if (mayStartOver()) requestStartOver(nullptr);
}

void PresentationFrontend::startOverWorkflow(Sender sender, bool suppressAlert, Router&, const RouterCallback& callback) {
    // Never during a scan or a clean, whoever sent it.
    if (!mayStartOver()) return;
    if (suppressAlert || currentPhase() == locationsSelectionPhase()) {
        scheduleCleanReminder();
        requestStartOver(callback);
        trackStartOver(sender, {{locationsSelectionPhase(), "Various UI Actions"}, {cleanResultsPhase(), "Cleanup Results"}});
        return;
    }
    const std::weak_ptr<DuplicatesDetectionSession> askedSession = duplicatesDetectionSession();
    askQuestion(FrontendQuestion::startOver, [weakFrontend = weak_from_this(), askedSession, sender, callback](int optionIndex) {
        const auto frontend = weakFrontend.lock();
        if (!frontend || optionIndex != kStartOverQuestionConfirmIndex) return;
        // The user agreed to leave the session on view when asked, and only while it may be left.
        const auto session = askedSession.lock();
        if (!session || session != frontend->duplicatesDetectionSession() || !frontend->mayStartOver()) return;
        frontend->requestStartOver(callback);
        frontend->scheduleCleanReminder();
        frontend->trackStartOver(sender, {{frontend->scanResultsPhase(), "Scan Results"}, {frontend->cleanResultsPhase(), "Cleanup Results"}});
    });
}

bool PresentationFrontend::askQuestion(FrontendQuestion question, std::function<void(int optionIndex)> onAnswer) {
    const auto delegate = delegate_.lock();
    if (!delegate) return false;
    delegate->presentError(makeFrontendQuestion(question, std::move(onAnswer)), *this);
    return true;
}

void PresentationFrontend::requestStartOver(std::function<void()> callback) {
    if (const auto workflow = presentationModel()->delegate()) workflow->startOverWorkflowWithPresentationModel(*presentationModel(), std::move(callback));
}

void PresentationFrontend::scheduleCleanReminder(std::optional<std::int64_t> sizeLeftToClean) const {
    const auto scheduler = spec_.servicesLocator ? spec_.servicesLocator->schedulerService() : nullptr;
    if (!scheduler) return;
    if (sizeLeftToClean) {
        scheduler->scheduleCleanReminder(*sizeLeftToClean);
    } else {
        scheduler->scheduleCleanReminder();
    }
}

void PresentationFrontend::trackStartOver(Sender sender, const std::vector<std::pair<PhasePtr, const char*>>& categories) const {
    if (!spec_.analyticsSender) return;
    const auto phase = currentPhase();
    for (const auto& [categoryPhase, category] : categories) {
        if (categoryPhase != phase) continue;
        spec_.analyticsSender->trackCustomEvent(category, kStartOverEventAction, sourceFromSender(sender), 1, true);
        return;
    }
}

}  // namespace quorin
