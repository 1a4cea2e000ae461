#pragma once
// The four screens of the scan-results phase: the empty result, the brief summary, and the
// detailed browser of an ordinary session or of a review of the monitor's findings. Each is the
// router's validator while presented; their shared base answers what every results screen answers
// the same way (start over, start clean, rescan, the layout switch, both exports, the ignore list).
// Each screen refers to its phase without keeping it alive (the phase owns its screens); a screen
// whose phase has gone answers as if nothing were selected or found.
//
// Key-value keys: the base screen's, "filteringCriterion" (read and written through to the phase)
// and "availableScanResultsFilters"; the brief screen adds "numberOfModifiedSelectionDuplicates",
// the detailed ones "similarsTipShown", "scrollingAllowedCounter", "isScrollingAllowed" and
// "showsScanResultsToolbarItems", the review screen "validationOfBackAction". Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionScreen.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsFilter.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"

namespace quorin {

class ScanResultsPhase;

class BaseScanResultsScreen : public BaseDuplicatesDetectionScreen {
public:
    static constexpr const char* kRuntimeName = "QNBaseScanResultsScreen";

    BaseScanResultsScreen(Spec spec, std::weak_ptr<ScanResultsPhase> phase);

    std::shared_ptr<ScanResultsPhase> phase() const { return phase_.lock(); }
    std::shared_ptr<BaseDuplicatesDetectionPhase> basePhase() const override;
    FilteringCriterionBoxPtr filteringCriterion() const;
    virtual void setFilteringCriterion(FilteringCriterionBoxPtr box);
    std::vector<ScanResultsFilter> availableScanResultsFilters() const;

    RouterValidationResult validationOfStartOverWorkflow() const override { return RouterValidationResult::enabled; }
    RouterValidationResult validationOfStartClean() const override;
    RouterValidationResult validationOfRescan() const override;
    RouterValidationResult validationOfViewLayoutSwitch() const override;
    RouterValidationResult validationOfExportSelectedDuplicates() const override;
    RouterValidationResult validationOfExportEquivalencesJSON() const override;
    RouterValidationResult validationAddToIgnoreListWithDuplicateViewModels(const DuplicateViewModels& duplicates, Router&) const override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    std::weak_ptr<ScanResultsPhase> phase_;
};

class NoDuplicatesFoundScreen final : public BaseScanResultsScreen {
public:
    static constexpr const char* kRuntimeName = "QNNoDuplicatesFoundScreen";
    // An en dash and a no-break space before "No".
    static constexpr const char* kName = "Scan Results Summary \u2013\u00a0No Duplicates Found";

    using BaseScanResultsScreen::BaseScanResultsScreen;
    std::string name() const override { return kName; }
    RouterValidationResult validationOfStartClean() const override { return RouterValidationResult::disabled; }

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

class BriefScanResultsScreen final : public BaseScanResultsScreen {
public:
    static constexpr const char* kRuntimeName = "QNBriefScanResultsScreen";
    static constexpr const char* kName = "Scan Results Summary";

    using BaseScanResultsScreen::BaseScanResultsScreen;
    std::string name() const override { return kName; }
    RouterValidationResult validationOfShowDetailedScanResults() const override { return RouterValidationResult::enabled; }
    // How many copies the user selected differently from the automatic choice.
    std::int64_t numberOfModifiedSelectionDuplicates() const;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

class DetailedScanResultsScreen : public BaseScanResultsScreen {
public:
    static constexpr const char* kRuntimeName = "QNDetailedScanResultsScreen";
    static constexpr const char* kName = "Detailed Scan Results";

    using BaseScanResultsScreen::BaseScanResultsScreen;
    std::string name() const override { return kName; }

    bool similarsTipShown() const { return similarsTipShown_; }
    void setSimilarsTipShown(bool shown) { assign("similarsTipShown", similarsTipShown_, shown); }
    std::int64_t scrollingAllowedCounter() const { return scrollingAllowedCounter_; }
    bool isScrollingAllowed() const { return scrollingAllowedCounter_ == 0; }
    bool showsScanResultsToolbarItems() const { return showsScanResultsToolbarItems_; }
    void suppressScrollingOfPresentation() override;
    void unsuppressScrollingOfPresentation() override;
    void didActivate() override;
    void willResignActive() override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    void setScrollingAllowedCounter(std::int64_t counter) { assign("scrollingAllowedCounter", scrollingAllowedCounter_, counter); }
    void setShowsScanResultsToolbarItems(bool shows) { assign("showsScanResultsToolbarItems", showsScanResultsToolbarItems_, shows); }

    bool similarsTipShown_ = false;
    std::int64_t scrollingAllowedCounter_ = 0;
    bool showsScanResultsToolbarItems_ = false;
};

class DetailedManualScanResultsScreen final : public DetailedScanResultsScreen {
public:
    static constexpr const char* kRuntimeName = "QNDetailedManualScanResultsScreen";

    using DetailedScanResultsScreen::DetailedScanResultsScreen;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

// A review of the monitor's findings has no way back to a summary, no start over and no rescan.
class DetailedDMReviewScanResultsScreen final : public DetailedScanResultsScreen {
public:
    static constexpr const char* kRuntimeName = "QNDetailedDMReviewScanResultsScreen";
    static constexpr const char* kName = "Duplicates Monitor Detailed Scan Results";

    using DetailedScanResultsScreen::DetailedScanResultsScreen;
    std::string name() const override { return kName; }
    RouterValidationResult validationOfBackAction() const { return RouterValidationResult::hidden; }
    RouterValidationResult validationOfShowBriefScanResults() const override { return RouterValidationResult::hidden; }
    RouterValidationResult validationOfStartOverWorkflow() const override { return RouterValidationResult::hidden; }
    RouterValidationResult validationOfRescan() const override { return RouterValidationResult::disabled; }

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

}  // namespace quorin
