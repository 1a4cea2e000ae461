/*
 * Describes the counter twice under one key: table() ties the key to the member, metainfos() gives
 * its value class and default.
 */
#include "DuplicatesDetectionWorkflow/Sources/Results/DuplicatesDetectionResultsState.h"

namespace quorin {

const kv::PropertyTable& DuplicatesDetectionResultsState::table() {
    using S = DuplicatesDetectionResultsState;
    static const auto t = kv::PropertyTableBuilder<S>()
                              .stored(kActivityLogIdentifierAutoincrementKey, &S::activityLogIdentifierAutoincrement_)
                              .build();
    return t;
}

const std::vector<PropertyMetainfo>& DuplicatesDetectionResultsState::metainfos() {
    // Keep this 0 equal to the member's initializer, or a new object and one restored without the
    // value would differ.
    static const std::vector<PropertyMetainfo> list{
        PropertyMetainfo(kActivityLogIdentifierAutoincrementKey, ValueClass::number(), kv::AnyValue(std::int64_t(0))),
    };
    return list;
}

}  // namespace quorin
