/*
 * Feeds the scan window from the detection the phase borrows while it is current. willActivate()
 * takes the detection from the session, the getters then forward to it on each call, and
 * didResignActive() lets it go. The indeterminate state picks which of two lazily made screens is
 * current, and that screen in turn supplies the process title. Only the fraction keeps state of
 * its own, a lower bound that reading it can raise and activation resets. stop() works on the same
 * detection, so it does something only between activation and resignation.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanningProgressPhase.h"

#include <algorithm>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/DuplicatesDetectionWorkflowAccessibility.h"
#include "DuplicatesDetectionWorkflow/Sources/Progress/DuplicatesDetection.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"

namespace quorin {

// The phase owns the screen while the screen gets only a weak reference back, so the two don't
// keep each other alive. The field is mutable because this const getter fills it. Setting a null
// screen makes the next call build a new one.
const std::shared_ptr<IndeterminateScanningProgressScreen>& ScanningProgressPhase::indetermiateScreen() const {
    if (!indetermiateScreen_) indetermiateScreen_ = std::make_shared<IndeterminateScanningProgressScreen>(spec(), weakSelf<ScanningProgressPhase>());
    return indetermiateScreen_;
}

const std::shared_ptr<DeterminateScanningProgressScreen>& ScanningProgressPhase::determiateScreen() const {
    if (!determiateScreen_) determiateScreen_ = std::make_shared<DeterminateScanningProgressScreen>(spec(), weakSelf<ScanningProgressPhase>());
    return determiateScreen_;
}

void ScanningProgressPhase::setDuplicatesDetection(std::shared_ptr<DuplicatesDetection> detection) {
    assign(kDuplicatesDetectionKey, duplicatesDetection_, std::move(detection));
}

// The unchecked cast holds because currentScreen() returns one of the two progress screens, and
// both derive from BaseScanningProgressScreen. A further kind of screen here would have to derive
// from it too.
std::string ScanningProgressPhase::processTitle() const {
    const auto screen = std::static_pointer_cast<BaseScanningProgressScreen>(currentScreen());
    return screen->processTitle();
}

std::optional<std::string> ScanningProgressPhase::progressDescription() const {
    return duplicatesDetection_ ? duplicatesDetection_->progressDescription() : std::nullopt;
}

std::optional<FileUrl> ScanningProgressPhase::latestProcessedURL() const {
    return duplicatesDetection_ ? duplicatesDetection_->latestProcessedURL() : std::nullopt;
}

double ScanningProgressPhase::fractionCompleted() const {
    const double reported = duplicatesDetection_ ? duplicatesDetection_->fractionCompleted() : 0.0;
    fractionCompletedLowerBound_ = std::max(reported, fractionCompletedLowerBound_);
    return fractionCompletedLowerBound_;
}

// Answering true without a detection makes currentScreen() fall back to the indeterminate screen.
bool ScanningProgressPhase::indeterminate() const { return duplicatesDetection_ ? duplicatesDetection_->indeterminate() : true; }

std::int64_t ScanningProgressPhase::sizeOfFoundDuplicates() const {
    return duplicatesDetection_ ? duplicatesDetection_->sizeOfFoundDuplicates() : 0;
}

bool ScanningProgressPhase::canKeepResults() const { return duplicatesDetection_ && duplicatesDetection_->canKeepResults(); }

// Listing the screens creates both, including one that has not been shown yet.
std::vector<BaseDuplicatesDetectionPhase::ScreenPtr> ScanningProgressPhase::screens() const {
    return {indetermiateScreen(), determiateScreen()};
}

BaseDuplicatesDetectionPhase::ScreenPtr ScanningProgressPhase::currentScreen() const {
    if (indeterminate()) return indetermiateScreen();
    return determiateScreen();
}

const DuplicatesDetectionWorkflowModule::Accessibility::ScanningProgressPhase& ScanningProgressPhase::accessibility() const {
    return DuplicatesDetectionWorkflowModule::accessibility().scanningProgressPhase();
}

// Without a session the detection becomes null and the getters give their fallbacks. The bound
// must be cleared here because the phase can be activated again: left at 1.0 by one scan, it would
// hold the next one at 1.0 from its start.
void ScanningProgressPhase::willActivate() {
    const auto session = duplicatesDetectionSession();
    setDuplicatesDetection(session ? session->duplicatesDetection() : nullptr);
    fractionCompletedLowerBound_ = 0;
}

// The lower bound stays as it is, so fractionCompleted() keeps its last answer until the next
// activation.
void ScanningProgressPhase::didResignActive() { setDuplicatesDetection(nullptr); }

void ScanningProgressPhase::stop() {
    // Cancelling can finish the scan and resign this phase before the call returns: the detection
    // is held here until the end.
    const auto detection = duplicatesDetection_;
    if (!detection) {
        log("Stop asked with no scan running: nothing to stop");
        return;
    }
    // Whether to keep results is asked before the cancel begins, so the answer describes the scan
    // as it was when the stop was requested.
    detection->scanningTask()->cancel(detection->canKeepResults());
    // The screens read this flag to change their title and to disable the stop command.
    detection->setIsStopping(true);
    detection->setStopped(true);
}

const kv::PropertyTable& ScanningProgressPhase::table() {
    using P = ScanningProgressPhase;
    // The dependencies form a chain: the detection's "indeterminate" drives this phase's key,
    // which drives "currentScreen", whose "processTitle" drives the title here. A new forwarded
    // value needs both a computed entry and a dependent entry with its path. The table is built
    // once, on the first call.
    static const auto t =
        kv::PropertyTableBuilder<P>(&BaseDuplicatesDetectionPhase::table(), kRuntimeName)
            .computed<std::shared_ptr<DuplicatesDetection>>(
                kDuplicatesDetectionKey, [](const P& p) { return p.duplicatesDetection(); },
                [](P& p, std::shared_ptr<DuplicatesDetection> detection) { p.setDuplicatesDetection(std::move(detection)); })
            .computed<std::string>("processTitle", [](const P& p) { return p.processTitle(); })
            .computed<std::optional<std::string>>("progressDescription", [](const P& p) { return p.progressDescription(); })
            .computed<std::optional<FileUrl>>("latestProcessedURL", [](const P& p) { return p.latestProcessedURL(); })
            .computed<double>("fractionCompleted", [](const P& p) { return p.fractionCompleted(); })
            .computed<bool>("indeterminate", [](const P& p) { return p.indeterminate(); })
            .computed<std::int64_t>("sizeOfFoundDuplicates", [](const P& p) { return p.sizeOfFoundDuplicates(); })
            .computed<bool>("canKeepResults", [](const P& p) { return p.canKeepResults(); })
            .dependent(kCurrentScreenKey, {"indeterminate"})
            .dependent("processTitle", {"currentScreen.processTitle"})
            .dependent("progressDescription", {"duplicatesDetection.progressDescription"})
            .dependent("latestProcessedURL", {"duplicatesDetection.latestProcessedURL"})
            .dependent("fractionCompleted", {"duplicatesDetection.fractionCompleted"})
            .dependent("indeterminate", {"duplicatesDetection.indeterminate"})
            .dependent("sizeOfFoundDuplicates", {"duplicatesDetection.sizeOfFoundDuplicates"})
            .dependent("canKeepResults", {"duplicatesDetection.canKeepResults"})
            .build();
    return t;
}

}  // namespace quorin
