#include "DuplicatesDetectionWorkflow/Sources/Utility/GroupedEquivalenceCollection.h"

#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionMembership.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"

namespace quorin {

GroupedEquivalenceCollection::GroupedEquivalenceCollection(std::vector<FilteringCriterion> criteria, const Groups& equivalences)
    : keys_(std::move(criteria)) {
    for (auto criterion : keys_) {
        auto& groups = storage_[criterion];
        for (const auto& group : equivalences) {
            if (filteringCriterionMatches(criterion, *group)) groups.push_back(group);
        }
    }
}

GroupedEquivalenceCollection::Element GroupedEquivalenceCollection::operator[](std::size_t position) const {
    const auto criterion = keys_.at(position);
    return {criterion, storage_.at(criterion)};
}

}  // namespace quorin
