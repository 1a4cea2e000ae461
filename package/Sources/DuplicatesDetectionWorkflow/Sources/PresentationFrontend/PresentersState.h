#pragma once
// What the presentation side of one detection session remembers about how the session is shown:
// the results category, the orders and their direction, whether the results are shown in detail,
// whether the clean results are reached or being reviewed, whether the next-day reminder was
// opened, whether the session is to be restored at the next launch, and the application's
// background flag. The session stores it under "presentersState" in its state file.
//
// Nine settings persist; "reachedDetailedScanResults" and "isBackgroundMode" never do and start
// false on every road. A new state starts with every flag false and the first order; a setting
// absent from an archive or JSON reads its default, which is the starting value except for
// "reachedCleanResults", whose default is true. The orders are stored as their full identifiers,
// so a restored state keeps them; the category is archived as its box object and exported to JSON
// as its identifier.

#include <memory>

#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/OrderingCriterion.h"
#include "Tools/Sources/StorageClass.h"

namespace quorin {

class PresentersState final : public StorageClass<PresentersState> {
public:
    static constexpr const char* kArchiveClassName = "DuplicatesDetectionWorkflow.PresentersState";
    static constexpr const char* kFilteringCriterionKey = "filteringCriterion";
    static constexpr const char* kEquivalenceOrderingCriterionKey = "equivalenceOrderingCriterion";
    static constexpr const char* kDuplicateOrderingCriterionKey = "duplicateOrderingCriterion";
    static constexpr const char* kShouldRestoreStateKey = "shouldRestoreState";
    static constexpr const char* kAscendingKey = "ascending";
    static constexpr const char* kDetailedOfScanResultsKey = "detailedOfScanResults";
    static constexpr const char* kReachedDetailedScanResultsKey = "reachedDetailedScanResults";
    static constexpr const char* kReviewingCleanResultsKey = "reviewingCleanResults";
    static constexpr const char* kReachedCleanResultsKey = "reachedCleanResults";
    static constexpr const char* kDidDeliverNextDayCleanupReminderKey = "didDeliverNextDayCleanupReminder";
    static constexpr const char* kIsBackgroundModeKey = "isBackgroundMode";

    static const kv::PropertyTable& table();
    static const std::vector<PropertyMetainfo>& metainfos();

    const FilteringCriterionBoxPtr& filteringCriterion() const { return filteringCriterion_; }
    void setFilteringCriterion(FilteringCriterionBoxPtr box) { assign(kFilteringCriterionKey, filteringCriterion_, std::move(box)); }
    // Never null: setting none sets the default order.
    const OrderingCriterionBoxPtr& equivalenceOrderingCriterion() const { return equivalenceOrderingCriterion_; }
    void setEquivalenceOrderingCriterion(OrderingCriterionBoxPtr box);
    const OrderingCriterionBoxPtr& duplicateOrderingCriterion() const { return duplicateOrderingCriterion_; }
    void setDuplicateOrderingCriterion(OrderingCriterionBoxPtr box);

    bool shouldRestoreState() const { return shouldRestoreState_; }
    void setShouldRestoreState(bool value) { assign(kShouldRestoreStateKey, shouldRestoreState_, value); }
    bool ascending() const { return ascending_; }
    void setAscending(bool value) { assign(kAscendingKey, ascending_, value); }
    bool detailedOfScanResults() const { return detailedOfScanResults_; }
    void setDetailedOfScanResults(bool value) { assign(kDetailedOfScanResultsKey, detailedOfScanResults_, value); }
    bool reachedDetailedScanResults() const { return reachedDetailedScanResults_; }
    void setReachedDetailedScanResults(bool value) { assign(kReachedDetailedScanResultsKey, reachedDetailedScanResults_, value); }
    bool reviewingCleanResults() const { return reviewingCleanResults_; }
    void setReviewingCleanResults(bool value) { assign(kReviewingCleanResultsKey, reviewingCleanResults_, value); }
    bool reachedCleanResults() const { return reachedCleanResults_; }
    void setReachedCleanResults(bool value) { assign(kReachedCleanResultsKey, reachedCleanResults_, value); }
    bool didDeliverNextDayCleanupReminder() const { return didDeliverNextDayCleanupReminder_; }
    void setDidDeliverNextDayCleanupReminder(bool value) {
        assign(kDidDeliverNextDayCleanupReminderKey, didDeliverNextDayCleanupReminder_, value);
    }
    bool isBackgroundMode() const { return isBackgroundMode_; }
    void setIsBackgroundMode(bool value) { assign(kIsBackgroundModeKey, isBackgroundMode_, value); }

private:
    FilteringCriterionBoxPtr filteringCriterion_;
    OrderingCriterionBoxPtr equivalenceOrderingCriterion_ = OrderingCriterionBox::defaultEquivalenceBox();
    OrderingCriterionBoxPtr duplicateOrderingCriterion_ = OrderingCriterionBox::defaultDuplicateBox();
    bool shouldRestoreState_ = false;
    bool ascending_ = false;
    bool detailedOfScanResults_ = false;
    bool reachedDetailedScanResults_ = false;
    bool reviewingCleanResults_ = false;
    bool reachedCleanResults_ = false;
    bool didDeliverNextDayCleanupReminder_ = false;
    bool isBackgroundMode_ = false;
};

using PresentersStatePtr = std::shared_ptr<PresentersState>;

}  // namespace quorin
