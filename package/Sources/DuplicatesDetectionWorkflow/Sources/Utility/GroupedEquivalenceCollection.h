#pragma once
// The result groups sorted into categories: for each criterion, in the order given, the groups it
// admits (FilteringCriterionMembership.h), in the order of the groups given. A random-access
// collection of (criterion, groups) pairs, one per criterion.

#include <cstddef>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"

namespace quorin {

class QNEquivalence;

class GroupedEquivalenceCollection {
public:
    using Groups = std::vector<std::shared_ptr<QNEquivalence>>;
    using Element = std::pair<FilteringCriterion, const Groups&>;

    GroupedEquivalenceCollection(std::vector<FilteringCriterion> criteria, const Groups& equivalences);

    const std::vector<FilteringCriterion>& keys() const { return keys_; }
    std::size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }
    Element operator[](std::size_t position) const;

private:
    std::vector<FilteringCriterion> keys_;
    std::map<FilteringCriterion, Groups> storage_;
};

}  // namespace quorin
