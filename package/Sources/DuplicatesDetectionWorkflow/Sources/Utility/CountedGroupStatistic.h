#pragma once
// What one group adds to the results statistic: its counters (GroupedStatistic::ofGroup) and the
// result categories that hold it (FilteringCriterionMembership.h), kept on the group with the stamp
// of what they were counted from (GroupReadStamp.h). Counting the results again reads only the
// groups whose selection, copies or facts changed since: after a tick that is one group, and the
// others are added up from what they kept.
//
// Kept in a transient slot of the group, so it goes when the group turns into a fault or ends.
// Main thread only.

#include <cstdint>
#include <memory>

#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/GroupedStatistic.h"

namespace quorin {

class QNEquivalence;

struct CountedGroupStatistic {
    GroupedStatistic statistic;
    // Bit `c` set when the category of raw value `c` holds the group.
    std::uint32_t holdingCriteria = 0;

    bool isHeldBy(FilteringCriterion criterion) const { return (holdingCriteria >> static_cast<int>(criterion)) & 1u; }
};

// The group's counted statistic, counted now unless what it keeps still holds.
std::shared_ptr<const CountedGroupStatistic> countedStatisticOf(QNEquivalence& group);

// What a group keeps of its counted statistic, with what it was counted from: taken before a change
// that may be taken back, it is given back after an exact undo instead of counting the group again
// (2 to 3 us a group, a tenth of a second in the undo of a change of 40,000 groups).
struct KeptGroupStatistic;
using KeptGroupStatisticPtr = std::shared_ptr<const KeptGroupStatistic>;

// What the group keeps, when it still holds; none otherwise. Counts nothing.
KeptGroupStatisticPtr keptStatisticOf(const QNEquivalence& group);
// Gives `kept` back to the group, whose stored values the caller has just set back to the very
// ones `kept` was counted from: true when it was given back, false (nothing changed) when the
// group's copies or membership moved since or `kept` is none.
bool giveBackKeptStatistic(QNEquivalence& group, const KeptGroupStatisticPtr& kept);

}  // namespace quorin
