/*
 * Relays a running clean's progress from the session's cleaner to the progress view and passes a
 * stop request back to it. willActivate() takes the cleaner and didResignActive() drops it; in
 * between, each value is read from the cleaner on demand. The one value kept here is the highest
 * fraction read so far, which stops the progress from going backwards. The property table ties the
 * derived keys to the cleaner's own, so both its progress and its replacement reach observers.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleaningProgressPhase.h"

#include <algorithm>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/DuplicatesDetectionWorkflowAccessibility.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"

namespace quorin {

CleaningProgressScreen::CleaningProgressScreen(Spec spec, std::weak_ptr<CleaningProgressPhase> phase)
    : BaseDuplicatesDetectionScreen(std::move(spec)), phase_(std::move(phase)) {}

std::shared_ptr<BaseDuplicatesDetectionPhase> CleaningProgressScreen::basePhase() const { return phase(); }

const kv::PropertyTable& CleaningProgressScreen::table() {
    static const auto t = kv::PropertyTableBuilder<CleaningProgressScreen>(&BaseDuplicatesDetectionScreen::table(), kRuntimeName).build();
    return t;
}

const std::shared_ptr<CleaningProgressScreen>& CleaningProgressPhase::cleaningScreen() const {
    // The screen gets only a weak reference back, since the phase owns the screen and a strong one
    // would keep both alive for good.
    if (!cleaningScreen_) cleaningScreen_ = std::make_shared<CleaningProgressScreen>(spec(), weakSelf<CleaningProgressPhase>());
    return cleaningScreen_;
}

void CleaningProgressPhase::setDuplicatesCleaner(std::shared_ptr<DuplicatesCleaner> cleaner) {
    assign(kDuplicatesCleanerKey, duplicatesCleaner_, std::move(cleaner));
}

double CleaningProgressPhase::fractionCompleted() const {
    const double reported = duplicatesCleaner_ ? duplicatesCleaner_->fractionCompleted() : 0.0;
    // Reads of 0.4, 0.3 and 0.6 from the cleaner give 0.4, 0.4 and 0.6. Without a cleaner the
    // reported 0 leaves the bound as it was.
    fractionCompletedLowerBound_ = std::max(reported, fractionCompletedLowerBound_);
    return fractionCompletedLowerBound_;
}

std::int64_t CleaningProgressPhase::totalCleanedSize() const {
    return duplicatesCleaner_ ? duplicatesCleaner_->totalSizeOfSuccessfulyCleanedDuplicates() : 0;
}

std::optional<FileUrl> CleaningProgressPhase::lastCleanedURL() const {
    return duplicatesCleaner_ ? duplicatesCleaner_->latestProcessedURL() : std::nullopt;
}

void CleaningProgressPhase::willActivate() {
    const auto session = duplicatesDetectionSession();
    // One change: observers read the old fraction before, and the new clean's from 0 after.
    willChangeValueForKey(kDuplicatesCleanerKey);
    // Set directly and not through setDuplicatesCleaner(), because the bound has to be reset
    // within the same change.
    duplicatesCleaner_ = session ? session->duplicatesCleaner() : nullptr;
    // Must come before the change is announced: after a clean that ended at 1.0, an observer
    // reading too early would get 1.0 for the new one and store it as the bound again.
    fractionCompletedLowerBound_ = 0;
    didChangeValueForKey(kDuplicatesCleanerKey);
}

// The cleaned size falls back to 0 and the last URL to none, while the fraction keeps its highest
// value until the next willActivate().
void CleaningProgressPhase::didResignActive() { setDuplicatesCleaner(nullptr); }

void CleaningProgressPhase::stop() {
    // Held here: stopping may end the clean and resign this phase before the call returns.
    const auto cleaner = duplicatesCleaner_;
    if (!cleaner) {
        log("Stop asked without a running clean; nothing to stop");
        return;
    }
    cleaner->stop();
}

const DuplicatesDetectionWorkflowModule::Accessibility::CleaningProgressPhase& CleaningProgressPhase::accessibility() const {
    return DuplicatesDetectionWorkflowModule::accessibility().cleaningProgressPhase();
}

const kv::PropertyTable& CleaningProgressPhase::table() {
    using P = CleaningProgressPhase;
    // Only the cleaner key has a setter; the derived keys are read-only. Reading the fraction by
    // key runs fractionCompleted(), so it raises the bound just as a direct call does.
    static const auto t =
        kv::PropertyTableBuilder<P>(&BaseDuplicatesDetectionPhase::table(), kRuntimeName)
            .computed<std::shared_ptr<DuplicatesCleaner>>(
                kDuplicatesCleanerKey, [](const P& p) { return p.duplicatesCleaner(); },
                [](P& p, std::shared_ptr<DuplicatesCleaner> cleaner) { p.setDuplicatesCleaner(std::move(cleaner)); })
            .computed<double>(kFractionCompletedKey, [](const P& p) { return p.fractionCompleted(); })
            .computed<std::int64_t>(kTotalCleanedSizeKey, [](const P& p) { return p.totalCleanedSize(); })
            .computed<std::optional<FileUrl>>(kLastCleanedURLKey, [](const P& p) { return p.lastCleanedURL(); })
            .dependent(kFractionCompletedKey, {"duplicatesCleaner.fractionCompleted"})
            .dependent(kTotalCleanedSizeKey, {"duplicatesCleaner.totalSizeOfSuccessfulyCleanedDuplicates"})
            .dependent(kLastCleanedURLKey, {"duplicatesCleaner.latestProcessedURL"})
            .build();
    return t;
}

}  // namespace quorin
