#include "DuplicatesDetectionWorkflow/Sources/Utility/GroupedEquivalenceCollection.h"

#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionMembership.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"

namespace quorin {

GroupedEquivalenceCollection::GroupedEquivalenceCollection(std::vector<FilteringCriterion> criteria, const Groups& equivalences)
    : keys_(std::move(criteria)) {
    std::map<FilteringCriterion, std::size_t> timesListed;
    for (auto criterion : keys_) ++timesListed[criterion];
    // Group by group, so each group's facts are read once for all the criteria.
    for (const auto& group : equivalences) {
        const StoredGroupMembershipFacts facts(*group);
        for (const auto& [criterion, times] : timesListed) {
            if (filteringCriterionMatches(criterion, facts)) storage_[criterion].push_back(group);
        }
    }
    // A criterion listed more than once holds its groups once per listing.
    for (const auto& [criterion, times] : timesListed) {
        auto& groups = storage_[criterion];
        if (times < 2) continue;
        const Groups once = groups;
        for (std::size_t repetition = 1; repetition < times; ++repetition) groups.insert(groups.end(), once.begin(), once.end());
    }
}

GroupedEquivalenceCollection::Element GroupedEquivalenceCollection::operator[](std::size_t position) const {
    const auto criterion = keys_.at(position);
    return {criterion, storage_.at(criterion)};
}

}  // namespace quorin
