#pragma once
// The four screens of the scan-results phase: the empty result, the brief summary, and the
// detailed browser of an ordinary session or of a review of the monitor's findings. Each is the
// router's validator while presented; their shared base answers what every results screen answers
// the same way (start over, start clean, rescan, the layout switch, both exports, the ignore list).
// Each screen refers to its phase without keeping it alive (the phase owns its screens); a screen
// whose phase has gone answers as if nothing were selected or found.
//
// The detailed screen shows the tip about similar files once per installation, the first time a
// similar-files category with content is shown. While the tip is up, cleaning, switching the view
// mode and searching are disabled, so the screen counts the tip as up only while the window holds
// it: a request that no listener kept (no window) leaves everything enabled and the tip still due.
//
// Key-value keys: the base screen's, "filteringCriterion" (read and written through to the phase)
// and "availableScanResultsFilters"; the brief screen adds "numberOfModifiedSelectionDuplicates";
// the detailed ones the phase's "orderingCriteria", "orderingCriterion", "ascending", "treeNodes",
// "filteringString" and "gridMode" (the last two writable), the preferences' "userSeenDifferencesTip"
// and "detailedScanResultsWindowSize" (writable, not observed), "smartSelectionRuleInfos", "isEmpty",
// "allowsReviewingCleanResults", "similarsTipShown", "scrollingAllowedCounter", "isScrollingAllowed"
// and "showsScanResultsToolbarItems"; the review screen "validationOfBackAction", which wins over a
// key of that name the window registers for the detailed screen. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QSizeF>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionScreen.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsFilter.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/KeptRouterCallback.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/OrderingCriterion.h"
#include "FileModel/Sources/Preferences/SmartSelectionRuleInfo.h"

namespace quorin {

class EntityViewModel;
class MixedPreferences;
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
    using TreeNodes = std::vector<std::shared_ptr<EntityViewModel>>;

    using BaseScanResultsScreen::BaseScanResultsScreen;
    std::string name() const override { return kName; }

    // Also shows or hides the similars tip for the new category.
    void setFilteringCriterion(FilteringCriterionBoxPtr box) override;
    std::vector<OrderingCriterionBoxPtr> orderingCriteria() const;
    OrderingCriterionBoxPtr orderingCriterion() const;
    bool ascending() const;
    TreeNodes treeNodes() const;
    std::string filteringString() const;
    void setFilteringString(std::string filteringString);
    bool gridMode() const;
    void setGridMode(bool gridMode);
    // False, and the zero size, without preferences.
    bool userSeenDifferencesTip() const;
    void setUserSeenDifferencesTip(bool seen);
    QSizeF detailedScanResultsWindowSize() const;
    void setDetailedScanResultsWindowSize(const QSizeF& size);
    std::vector<SmartSelectionRuleInfoPtr> smartSelectionRuleInfos() const;
    bool isEmpty() const { return treeNodes().empty(); }
    // Something was cleaned or failed to clean, and the user has seen the clean results.
    bool allowsReviewingCleanResults() const;

    bool similarsTipShown() const { return similarsTipShown_; }
    std::int64_t scrollingAllowedCounter() const { return scrollingAllowedCounter_; }
    bool isScrollingAllowed() const { return scrollingAllowedCounter_ == 0; }
    bool showsScanResultsToolbarItems() const { return showsScanResultsToolbarItems_; }
    // Asks for the similars tip when it is due, or takes it away when it no longer is.
    void similarsTipUpdateShownState();
    void suppressScrollingOfPresentation() override;
    void unsuppressScrollingOfPresentation() override;
    void didActivate() override;
    void willResignActive() override;
    // Switches the analytics screen to `name` (the window names the category the user opened).
    void trackFilter(const std::string& name) const;

    SelectionStrategies validReselectionStrategies() const override;
    RouterValidationResult validationOfShowBriefScanResults() const override;
    RouterValidationResult validationOfShowCleanResults() const override;
    RouterValidationResult validationOfStartClean() const override;
    RouterValidationResult validationOfViewModeSwitch() const override;
    RouterValidationResult validationOfGoToExactDuplicates() const override;
    RouterValidationResult validationOfGoToSimilarFiles() const override;
    RouterValidationResult validationOfGoToSelectedFiles() const override;
    RouterValidationResult validationOfDeselectAll() const override;
    RouterValidationResult validationOfAllEquivalencesExpansion() const override;
    RouterValidationResult validationOfSearch() const override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    std::shared_ptr<MixedPreferences> mixedPreferences() const;
    bool isSimilarsTipDue() const;
    void showSimilarsTip();
    void similarsTipDidClose();
    void setSimilarsTipShown(bool shown) { assign("similarsTipShown", similarsTipShown_, shown); }
    void setScrollingAllowedCounter(std::int64_t counter) { assign("scrollingAllowedCounter", scrollingAllowedCounter_, counter); }
    void setShowsScanResultsToolbarItems(bool shows) { assign("showsScanResultsToolbarItems", showsScanResultsToolbarItems_, shows); }

    bool similarsTipShown_ = false;
    std::int64_t scrollingAllowedCounter_ = 0;
    bool showsScanResultsToolbarItems_ = false;
    // Declared last: destroyed first, so a window dropping the tip later never reaches this screen.
    KeptRouterCallback similarsTipRequest_;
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
