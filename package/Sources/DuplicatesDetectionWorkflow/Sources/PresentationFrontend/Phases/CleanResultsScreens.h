#pragma once
// The screens of the clean-results phase. The base answers start over (enabled), rescan (as the
// session allows), showing the detailed results (while copies remain) and put back all (while a
// removed copy can be put back), and reports the KQM banner as shown when it activates with the
// banner offered. The review variant, for a review of the duplicates monitor's findings, disables
// rescan and hides start over and start scan.

#include <memory>
#include <string>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionScreen.h"

namespace quorin {

class CleanResultsPhase;

class CleanResultsScreen : public BaseDuplicatesDetectionScreen {
public:
    static constexpr const char* kRuntimeName = "QNCleanResultsScreen";
    static constexpr const char* kName = "Cleanup Completed";

    CleanResultsScreen(Spec spec, std::weak_ptr<CleanResultsPhase> phase);

    std::shared_ptr<CleanResultsPhase> phase() const { return phase_.lock(); }
    std::shared_ptr<BaseDuplicatesDetectionPhase> basePhase() const override;
    std::string name() const override { return kName; }

    void didActivate() override;

    RouterValidationResult validationOfStartOverWorkflow() const override { return RouterValidationResult::enabled; }
    RouterValidationResult validationOfRescan() const override;
    RouterValidationResult validationOfShowDetailedScanResults() const override;
    RouterValidationResult validationOfPutBackAll() const override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    std::weak_ptr<CleanResultsPhase> phase_;
};

class DetailedManualCleanResultsScreen final : public CleanResultsScreen {
public:
    static constexpr const char* kRuntimeName = "QNDetailedManualCleanResultsScreen";
    using CleanResultsScreen::CleanResultsScreen;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

class DetailedDMReviewCleanResultsScreen final : public CleanResultsScreen {
public:
    static constexpr const char* kRuntimeName = "QNDetailedDMReviewCleanResultsScreen";
    using CleanResultsScreen::CleanResultsScreen;

    RouterValidationResult validationOfRescan() const override { return RouterValidationResult::disabled; }
    RouterValidationResult validationOfStartOverWorkflow() const override { return RouterValidationResult::hidden; }
    RouterValidationResult validationOfStartScan() const override { return RouterValidationResult::hidden; }

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

}  // namespace quorin
