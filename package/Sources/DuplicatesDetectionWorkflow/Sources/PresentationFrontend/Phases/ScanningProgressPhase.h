#pragma once
// The phase shown while a scan runs. It holds the session's running detection from willActivate()
// to didResignActive() and passes its progress through to the window: a title, what is being done,
// the file being looked at, the fraction done (never smaller than one reported before while the
// phase is current), whether the progress is still indeterminate, the size of the copies found so
// far and whether stopping may keep them. Without a detection the values are those of a scan that
// has not started: indeterminate, sizes 0, nothing to keep. The values are read when asked; no
// text is built per change of the detection.
//
// Main thread only. Key-value keys: those of the base phase, "duplicatesDetection",
// "processTitle", "progressDescription", "latestProcessedURL", "fractionCompleted",
// "indeterminate", "sizeOfFoundDuplicates" and "canKeepResults", each following the detection's
// member of that name; "currentScreen" follows "indeterminate", "processTitle" the current
// screen's.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanningProgressScreens.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

class ScanningProgressPhase : public BaseDuplicatesDetectionPhase {
public:
    static constexpr const char* kRuntimeName = "QNScanningProgressPhase";
    static constexpr const char* kDuplicatesDetectionKey = "duplicatesDetection";

    using BaseDuplicatesDetectionPhase::BaseDuplicatesDetectionPhase;

    // Made on first use with this phase and a copy of its spec; the same screen from then on.
    const std::shared_ptr<IndeterminateScanningProgressScreen>& indetermiateScreen() const;
    void setIndetermiateScreen(std::shared_ptr<IndeterminateScanningProgressScreen> screen) { indetermiateScreen_ = std::move(screen); }
    const std::shared_ptr<DeterminateScanningProgressScreen>& determiateScreen() const;
    void setDetermiateScreen(std::shared_ptr<DeterminateScanningProgressScreen> screen) { determiateScreen_ = std::move(screen); }

    const std::shared_ptr<DuplicatesDetection>& duplicatesDetection() const { return duplicatesDetection_; }
    void setDuplicatesDetection(std::shared_ptr<DuplicatesDetection> detection);

    std::string processTitle() const;
    std::optional<std::string> progressDescription() const;
    std::optional<FileUrl> latestProcessedURL() const;
    // The larger of the detection's fraction and every fraction answered since willActivate().
    double fractionCompleted() const;
    bool indeterminate() const;
    std::int64_t sizeOfFoundDuplicates() const;
    bool canKeepResults() const;

    std::vector<ScreenPtr> screens() const override;
    ScreenPtr currentScreen() const override;
    const Accessibility::ScanningProgressPhase& accessibility() const;
    const Accessibility::BasePhase& baseAccessibility() const override { return accessibility(); }

    // Takes the session's running detection and starts the fraction again from 0.
    void willActivate() override;
    void didResignActive() override;
    // Cancels the scan, keeping what it found when the detection allows it, and marks the
    // detection stopping. Without a detection (the phase has resigned) only a log line.
    void stop() override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    mutable std::shared_ptr<IndeterminateScanningProgressScreen> indetermiateScreen_;
    mutable std::shared_ptr<DeterminateScanningProgressScreen> determiateScreen_;
    std::shared_ptr<DuplicatesDetection> duplicatesDetection_;
    mutable double fractionCompletedLowerBound_ = 0;
};

}  // namespace quorin
