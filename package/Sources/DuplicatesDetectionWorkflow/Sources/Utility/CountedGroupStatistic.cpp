#include "DuplicatesDetectionWorkflow/Sources/Utility/CountedGroupStatistic.h"

#include <any>
#include <string_view>
#include <utility>

#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionMembership.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/GroupReadStamp.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"

namespace quorin {

namespace {

constexpr std::string_view kCountedStatisticKey = "countedGroupStatistic";

struct KeptStatistic {
    std::shared_ptr<const CountedGroupStatistic> counted;
    GroupReadStamp stamp;
};

std::shared_ptr<const CountedGroupStatistic> countedNow(QNEquivalence& group) {
    auto counted = std::make_shared<CountedGroupStatistic>();
    counted->statistic = GroupedStatistic::ofGroup(group);
    const StoredGroupMembershipFacts facts(group);
    // similarAudio is the last criterion: each has a bit.
    constexpr auto lastCriterion = static_cast<int>(FilteringCriterion::similarAudio);
    static_assert(lastCriterion < 32);
    for (int raw = 0; raw <= lastCriterion; ++raw) {
        if (filteringCriterionMatches(static_cast<FilteringCriterion>(raw), facts)) counted->holdingCriteria |= 1u << raw;
    }
    return counted;
}

}  // namespace

std::shared_ptr<const CountedGroupStatistic> countedStatisticOf(QNEquivalence& group) {
    const auto* slot = group.transient(kCountedStatisticKey);
    const auto* kept = slot ? std::any_cast<std::shared_ptr<const KeptStatistic>>(slot) : nullptr;
    if (kept && *kept && (*kept)->stamp.holds(group)) return (*kept)->counted;
    auto counted = countedNow(group);
    // Stamped last: counting loaded what it read.
    group.setTransient(kCountedStatisticKey,
                       std::make_shared<const KeptStatistic>(KeptStatistic{counted, GroupReadStamp(group, group.duplicates())}));
    return counted;
}

}  // namespace quorin
