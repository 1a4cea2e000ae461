#pragma once
// The phase current while a clean runs: it passes the running cleaner's progress on to the
// cleaning-progress view (the fraction done, which never goes back while the phase is current, the
// bytes removed so far, the file handled last) and stops the clean. Values are read from the
// cleaner when asked; nothing is built per progress notice.
//
// It holds the cleaner only between willActivate() and didResignActive(); stop() without a cleaner
// (after the phase resigned) is logged and does nothing.
//
// Main thread only. Key-value keys: those of the base phase, "duplicatesCleaner", and derived
// "fractionCompleted" (← "duplicatesCleaner.fractionCompleted"), "totalCleanedSize"
// (← "duplicatesCleaner.totalSizeOfSuccessfulyCleanedDuplicates") and "lastCleanedURL"
// (← "duplicatesCleaner.latestProcessedURL").

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "DuplicatesDetectionWorkflow/Sources/Cleaning/DuplicatesCleaner.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionScreen.h"

namespace quorin {

class CleaningProgressPhase;

class CleaningProgressScreen final : public BaseDuplicatesDetectionScreen {
public:
    static constexpr const char* kRuntimeName = "QNCleaningProgressScreen";
    static constexpr const char* kName = "Cleanup Progress";

    CleaningProgressScreen(Spec spec, std::weak_ptr<CleaningProgressPhase> phase);

    std::shared_ptr<CleaningProgressPhase> phase() const { return phase_.lock(); }
    std::shared_ptr<BaseDuplicatesDetectionPhase> basePhase() const override;
    std::string name() const override { return kName; }

    RouterValidationResult validationOfStopClean() const override { return RouterValidationResult::enabled; }

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    std::weak_ptr<CleaningProgressPhase> phase_;
};

class CleaningProgressPhase final : public BaseDuplicatesDetectionPhase {
public:
    static constexpr const char* kRuntimeName = "QNCleaningProgressPhase";
    static constexpr const char* kDuplicatesCleanerKey = "duplicatesCleaner";
    static constexpr const char* kFractionCompletedKey = "fractionCompleted";
    static constexpr const char* kTotalCleanedSizeKey = "totalCleanedSize";
    static constexpr const char* kLastCleanedURLKey = "lastCleanedURL";

    using BaseDuplicatesDetectionPhase::BaseDuplicatesDetectionPhase;

    // Made on first use with this phase and a copy of its spec; the same screen from then on.
    const std::shared_ptr<CleaningProgressScreen>& cleaningScreen() const;

    const std::shared_ptr<DuplicatesCleaner>& duplicatesCleaner() const { return duplicatesCleaner_; }
    void setDuplicatesCleaner(std::shared_ptr<DuplicatesCleaner> cleaner);

    // The larger of the cleaner's fraction (0 without one) and the largest read before; each read
    // raises that bound.
    double fractionCompleted() const;
    // 0 without a cleaner.
    std::int64_t totalCleanedSize() const;
    // None without a cleaner or before its first file.
    std::optional<FileUrl> lastCleanedURL() const;

    // Takes the session's running cleaner and starts the fraction again from 0.
    void willActivate() override;
    void didResignActive() override;
    // Cancels the cleaner's task (when it has one) and marks it as stopping.
    void stop() override;

    std::vector<ScreenPtr> screens() const override { return {cleaningScreen()}; }
    ScreenPtr currentScreen() const override { return cleaningScreen(); }
    const Accessibility::CleaningProgressPhase& accessibility() const;
    const Accessibility::BasePhase& baseAccessibility() const override { return accessibility(); }

    std::string logAuthor() const override { return kRuntimeName; }
    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    mutable std::shared_ptr<CleaningProgressScreen> cleaningScreen_;
    std::shared_ptr<DuplicatesCleaner> duplicatesCleaner_;
    mutable double fractionCompletedLowerBound_ = 0;
};

}  // namespace quorin
