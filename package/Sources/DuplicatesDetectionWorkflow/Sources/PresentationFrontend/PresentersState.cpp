/*
 * Describes the presentation settings to the key-value and storage machinery, and keeps the two
 * orders from being null. table() binds each key to the field behind it, while metainfos() gives
 * the persisting keys their value class, default and transformers. Both lists are matched by the
 * key constants alone, so a setting that should persist needs an entry in each of them.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentersState.h"

#include "DuplicatesDetectionWorkflow/Sources/Types/CriterionBoxValueTransformers.h"

namespace quorin {

namespace {

// Pairs the box's own archive name with a check that asks a value for a shared pointer to const
// Box and passes when the answer is not null, so both kinds of box are described by one
// definition.
template <typename Box>
ValueClass presentersStateBoxClass() {
    return {Box::kArchiveClassName, [](const kv::AnyValue& value) { return value.get<std::shared_ptr<const Box>>() != nullptr; },
            false};
}

}  // namespace

void PresentersState::setEquivalenceOrderingCriterion(OrderingCriterionBoxPtr box) {
    // A null box is swapped for the default before assign() runs, so null never reaches the field.
    assign(kEquivalenceOrderingCriterionKey, equivalenceOrderingCriterion_,
           box ? std::move(box) : OrderingCriterionBox::defaultEquivalenceBox());
}

void PresentersState::setDuplicateOrderingCriterion(OrderingCriterionBoxPtr box) {
    // The default comes from a different function than the one for groups; the two must not be
    // mixed up.
    assign(kDuplicateOrderingCriterionKey, duplicateOrderingCriterion_, box ? std::move(box) : OrderingCriterionBox::defaultDuplicateBox());
}

const kv::PropertyTable& PresentersState::table() {
    using S = PresentersState;
    // Built on the first call and shared by every instance. Keys that never persist are listed
    // too, since this table serves access by key and not storage.
    static const auto t = kv::PropertyTableBuilder<S>()
                              .stored(kFilteringCriterionKey, &S::filteringCriterion_)
                              .stored(kEquivalenceOrderingCriterionKey, &S::equivalenceOrderingCriterion_)
                              .stored(kDuplicateOrderingCriterionKey, &S::duplicateOrderingCriterion_)
                              .stored(kShouldRestoreStateKey, &S::shouldRestoreState_)
                              .stored(kAscendingKey, &S::ascending_)
                              .stored(kDetailedOfScanResultsKey, &S::detailedOfScanResults_)
                              .stored(kReachedDetailedScanResultsKey, &S::reachedDetailedScanResults_)
                              .stored(kReviewingCleanResultsKey, &S::reviewingCleanResults_)
                              .stored(kReachedCleanResultsKey, &S::reachedCleanResults_)
                              .stored(kDidDeliverNextDayCleanupReminderKey, &S::didDeliverNextDayCleanupReminder_)
                              .stored(kIsBackgroundModeKey, &S::isBackgroundMode_)
                              .build();
    return t;
}

const std::vector<PropertyMetainfo>& PresentersState::metainfos() {
    // The category's default is an empty value, matching the null its field starts with. It takes
    // separate transformers for its object and identifier forms, whereas each order is given only
    // the identifier one.
    static const std::vector<PropertyMetainfo> list{
        PropertyMetainfo(kFilteringCriterionKey, presentersStateBoxClass<FilteringCriterionBox>(), kv::AnyValue(),
                         filteringCriterionBoxObjectTransformer(), filteringCriterionBoxIdentifierTransformer()),
        PropertyMetainfo::withTransformer(kEquivalenceOrderingCriterionKey, presentersStateBoxClass<OrderingCriterionBox>(),
                                          OrderingCriterionBox::defaultEquivalenceBox(), orderingCriterionBoxIdentifierTransformer()),
        PropertyMetainfo::withTransformer(kDuplicateOrderingCriterionKey, presentersStateBoxClass<OrderingCriterionBox>(),
                                          OrderingCriterionBox::defaultDuplicateBox(), orderingCriterionBoxIdentifierTransformer()),
        PropertyMetainfo(kAscendingKey, ValueClass::number(), false),
        PropertyMetainfo(kDetailedOfScanResultsKey, ValueClass::number(), false),
        PropertyMetainfo(kShouldRestoreStateKey, ValueClass::number(), false),
        PropertyMetainfo(kReviewingCleanResultsKey, ValueClass::number(), false),
        PropertyMetainfo(kReachedCleanResultsKey, ValueClass::number(), true),
        PropertyMetainfo(kDidDeliverNextDayCleanupReminderKey, ValueClass::number(), false),
    };
    return list;
}

}  // namespace quorin
