/*
 * Keeps one group's counters and category bits in a transient slot of that group, paired with a
 * stamp that tells whether the group still reads the same. countedStatisticOf asks keptStatisticOf
 * first and counts again only when that gives none, then overwrites the slot.
 * giveBackKeptStatistic puts an entry taken earlier back under a retaken stamp, without counting.
 */
#include "DuplicatesDetectionWorkflow/Sources/Utility/CountedGroupStatistic.h"

#include <any>
#include <string_view>
#include <utility>

#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionMembership.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/GroupReadStamp.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"

namespace quorin {

struct KeptGroupStatistic {
    std::shared_ptr<const CountedGroupStatistic> counted;
    GroupReadStamp stamp;
};

namespace {

constexpr std::string_view kCountedStatisticKey = "countedGroupStatistic";

std::shared_ptr<const CountedGroupStatistic> countedNow(QNEquivalence& group) {
    auto counted = std::make_shared<CountedGroupStatistic>();
    counted->statistic = GroupedStatistic::ofGroup(group);
    // One facts object serves the whole loop, so the group's kind, node type and original are each
    // read at most once.
    const StoredGroupMembershipFacts facts(group);
    // similarAudio is the last criterion: each has a bit.
    constexpr auto lastCriterion = static_cast<int>(FilteringCriterion::similarAudio);
    // Shifting 1u by 32 or more is undefined, so a criterion that no longer fits the mask must
    // fail to compile. Raw value 7 sets bit 7 (0x80), which isHeldBy finds by shifting right by 7.
    static_assert(lastCriterion < 32);
    for (int raw = 0; raw <= lastCriterion; ++raw) {
        if (filteringCriterionMatches(static_cast<FilteringCriterion>(raw), facts)) counted->holdingCriteria |= 1u << raw;
    }
    return counted;
}

}  // namespace

KeptGroupStatisticPtr keptStatisticOf(const QNEquivalence& group) {
    const auto* slot = group.transient(kCountedStatisticKey);
    // The pointer form of any_cast gives null for a value of another type, so it does not throw.
    const auto* kept = slot ? std::any_cast<KeptGroupStatisticPtr>(slot) : nullptr;
    return kept && *kept && (*kept)->stamp.holds(group) ? *kept : nullptr;
}

std::shared_ptr<const CountedGroupStatistic> countedStatisticOf(QNEquivalence& group) {
    if (const auto kept = keptStatisticOf(group)) return kept->counted;
    auto counted = countedNow(group);
    // Stamped last: counting loaded what it read.
    group.setTransient(kCountedStatisticKey,
                       std::make_shared<const KeptGroupStatistic>(KeptGroupStatistic{counted, GroupReadStamp(group, group.duplicates())}));
    return counted;
}

bool giveBackKeptStatistic(QNEquivalence& group, const KeptGroupStatisticPtr& kept) {
    if (!kept) return false;
    auto stamp = kept->stamp.retakenAfterValuesSetBack(group);
    if (!stamp) return false;
    // The kept entry is const and may be shared, so a new one carries the new stamp; both point to
    // the same counted statistic.
    group.setTransient(kCountedStatisticKey, std::make_shared<const KeptGroupStatistic>(KeptGroupStatistic{kept->counted, std::move(*stamp)}));
    return true;
}

}  // namespace quorin
