/*
 * Supplies the titles and the stop command's state for the two progress screens, and adjusts the
 * progress bar when the determinate one comes up. Both screens reach the detection through a weak
 * link to their phase, looked up anew on each call, so they store no progress themselves. The
 * shared base decides between the stopping title and the one its subclass passes in. Activating
 * the determinate screen writes to the detection, and the phase reads the result back as its
 * fraction.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanningProgressScreens.h"

#include <algorithm>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanningProgressPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/Progress/DuplicatesDetection.h"

namespace quorin {

namespace {

constexpr const char* kScanProgressStopTitle = "Stop";
constexpr const char* kScanProgressStoppingTitle = "Stopping\u2026";
constexpr const char* kScanProgressEstimatingTitle = "Estimating\u2026";
constexpr const char* kScanProgressScanningTitle = "Scanning\u2026";
// One path serves both the stop validation and the process title, since both change with the same
// flag.
constexpr const char* kScanProgressIsStoppingPath = "duplicatesDetection.isStopping";

}  // namespace

BaseScanningProgressScreen::BaseScanningProgressScreen(Spec spec, std::weak_ptr<ScanningProgressPhase> phase)
    : BaseDuplicatesDetectionScreen(std::move(spec)), phase_(std::move(phase)) {}

std::shared_ptr<BaseDuplicatesDetectionPhase> BaseScanningProgressScreen::basePhase() const { return phase(); }

// The phase is locked once into a local, so it can't go away between the check and the use. The
// returned pointer keeps the detection alive for the caller even if the phase drops it meanwhile.
std::shared_ptr<DuplicatesDetection> BaseScanningProgressScreen::duplicatesDetection() const {
    const auto held = phase();
    return held ? held->duplicatesDetection() : nullptr;
}

// No detection is told apart from a stopping one: the command disappears in the first case but
// stays visible and greyed out in the second, so a stop can't be asked for twice from here.
RouterValidationResult BaseScanningProgressScreen::validationOfStopScan() const {
    const auto detection = duplicatesDetection();
    if (!detection) return RouterValidationResult::hidden;
    return detection->isStopping() ? RouterValidationResult::disabled : RouterValidationResult::enabled;
}

std::string BaseScanningProgressScreen::titleOfStopScanButton() const {
    return DuplicatesDetectionWorkflowModule::localized(kScanProgressStopTitle);
}

std::string BaseScanningProgressScreen::titleOfStopScanMenuItem() const {
    return DuplicatesDetectionWorkflowModule::localized(kScanProgressStopTitle);
}

// Without a detection the running title is used, so a screen whose phase has gone still has a
// title. The lookup through localized() happens on each call, with the English text as its
// argument.
std::string BaseScanningProgressScreen::titleWhileRunning(const char* runningTitle) const {
    const auto detection = duplicatesDetection();
    const bool stopping = detection && detection->isStopping();
    return DuplicatesDetectionWorkflowModule::localized(stopping ? kScanProgressStoppingTitle : runningTitle);
}

const kv::PropertyTable& BaseScanningProgressScreen::table() {
    using S = BaseScanningProgressScreen;
    // The detection has a getter but no setter here, as it belongs to the phase.
    static const auto t = kv::PropertyTableBuilder<S>(&BaseDuplicatesDetectionScreen::table(), kRuntimeName)
                              .computed<std::shared_ptr<DuplicatesDetection>>(kDuplicatesDetectionKey,
                                                                              [](const S& s) { return s.duplicatesDetection(); })
                              .computed<std::string>(kProcessTitleKey, [](const S& s) { return s.processTitle(); })
                              .dependent(kDuplicatesDetectionKey, {"phase.duplicatesDetection"})
                              .dependent("validationOfStopScan", {kScanProgressIsStoppingPath})
                              .dependent(kProcessTitleKey, {kScanProgressIsStoppingPath})
                              .build();
    return t;
}

std::string IndeterminateScanningProgressScreen::processTitle() const { return titleWhileRunning(kScanProgressEstimatingTitle); }

const kv::PropertyTable& IndeterminateScanningProgressScreen::table() {
    static const auto t =
        kv::PropertyTableBuilder<IndeterminateScanningProgressScreen>(&BaseScanningProgressScreen::table(), kRuntimeName).build();
    return t;
}

std::string DeterminateScanningProgressScreen::processTitle() const { return titleWhileRunning(kScanProgressScanningTitle); }

// The order matters: the current raw fraction is stored as the lower bound first, because the
// rebasing reads that bound back from the detection. The final maximum keeps the bar from moving
// backwards: if 0.3 is already shown and the rebased value is 0, it stays at 0.3 until a larger
// value arrives. Without a detection nothing is changed.
void DeterminateScanningProgressScreen::willActivate() {
    const auto detection = duplicatesDetection();
    if (!detection) return;
    const double raw = detection->rawFractionCompleted();
    detection->setLowerBoundOfFractionCompleted(raw);
    const double rebased = DuplicatesDetection::rebasedFraction(raw, detection->lowerBoundOfFractionCompleted());
    detection->setFractionCompleted(std::max(rebased, detection->fractionCompleted()));
}

// Adds no keys of its own; the base table's entries reach this class's processTitle() through the
// virtual call.
const kv::PropertyTable& DeterminateScanningProgressScreen::table() {
    static const auto t =
        kv::PropertyTableBuilder<DeterminateScanningProgressScreen>(&BaseScanningProgressScreen::table(), kRuntimeName).build();
    return t;
}

}  // namespace quorin
