/*
 * Works out a group's figures in two walks over its members: the first settles which copies remain
 * and so whether the group counts at all, the second adds each copy to the counters whose
 * conditions it meets. A category is then the plain sum of such results. Inside ofGroup the
 * counters, their flags and their hard-link tallies are parallel arrays, so one index must mean
 * the same counter in all three.
 */
#include "DuplicatesDetectionWorkflow/Sources/Utility/GroupedStatistic.h"

#include <array>

#include "DuplicatesDetectionWorkflow/Sources/Utility/CopyCountingFacts.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "FileServices/Sources/ResultsStore/StoredNodeProperties.h"

namespace quorin {

GroupedStatistic::GroupedStatistic(FilteringCriterion criterion, const std::vector<std::shared_ptr<QNEquivalence>>& equivalences)
    : criterion(criterion) {
    for (const auto& group : equivalences) *this += ofGroup(*group);
}

GroupedStatistic& GroupedStatistic::operator+=(const GroupedStatistic& other) {
    const auto add = [](Info& into, const Info& added) {
        into.count += added.count;
        into.size += added.size;
    };
    add(total, other.total);
    add(cleaned, other.cleaned);
    add(autoSelected, other.autoSelected);
    add(manual, other.manual);
    add(incorrect, other.incorrect);
    return *this;
}

GroupedStatistic GroupedStatistic::ofGroup(QNEquivalence& group) {
    GroupedStatistic statistic;
    const auto members = group.duplicates();
    std::vector<bool> remaining;
    remaining.reserve(members.size());
    std::size_t remainingCount = 0;
    for (const auto& member : members) {
        remaining.push_back(isRemainingCopy(*member));
        if (remaining.back()) ++remainingCount;
    }
    // Known only after the whole first walk, which is why the copies are not counted there.
    const bool groupCounts = remainingCount > 1;

    std::array<Info*, 5> counters = {&statistic.total, &statistic.cleaned, &statistic.autoSelected, &statistic.manual,
                                     &statistic.incorrect};
    std::array<HardLinkTally, 5> tallies;
    // What each member's selected() and wasAutoselected() would read, read once for the group.
    const auto current = group.currentSelectionConfiguration();
    const auto automatic = group.configuration(SelectionStrategy::automatic);
    for (std::size_t index = 0; index < members.size(); ++index) {
        auto& member = *members[index];
        const bool selected = current && current->isSelectedDuplicate(member);
        const bool wasAutoselected = automatic && automatic->isSelectedDuplicate(member);
        // In the order of `counters`. The first two exclude each other, and so do the last three,
        // so a copy adds to two counters at most.
        const std::array<bool, 5> flags = {remaining[index], !remaining[index], selected && wasAutoselected,
                                           selected && !wasAutoselected, !selected && wasAutoselected};
        const auto identity = hardLinkIdentityOf(member);
        const auto size = sizeOf(member);
        for (std::size_t counter = 0; counter < counters.size(); ++counter) {
            // Counter 1 is `cleaned`, which counts in every group. With three copies of which two
            // are cleaned, one remains: `cleaned` gets 2 and the other four counters get nothing.
            const bool enabled = counter == 1 || groupCounts;
            if (!flags[counter] || !enabled) continue;
            counters[counter]->count += 1;
            // Asked only once the copy counts here, and of this counter's own tally, so a link
            // counted elsewhere does not swallow the bytes. Two remaining links of one 10-byte
            // file give `total` a count of 2 and a size of 10.
            if (tallies[counter].countsOnce(identity)) counters[counter]->size += size;
        }
    }
    return statistic;
}

}  // namespace quorin
