#pragma once
// What the owner of the filtering contexts pushes into them, and what a context keeps of it.
//
// The input is what the scan results phase offers every context at once: the result groups (one
// list shared by all contexts), the search, the chosen order and direction, and the criterion shown
// in the sidebar. A context keeps the groups, the search and the descriptors of the two orders.

#include <memory>
#include <optional>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/OrderingCriterion.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/DuplicateSearch.h"

namespace quorin {

class QNEquivalence;

using SharedEquivalences = std::shared_ptr<const std::vector<std::shared_ptr<QNEquivalence>>>;

struct FilteringContextInput {
    SharedEquivalences equivalences;
    DuplicateSearch filteringString;
    std::optional<OrderingCriterion> orderingCriterion;
    bool ascending = true;
    std::optional<FilteringCriterion> filteringCriterion;

    // The descriptors of the chosen order in the chosen direction; none without an order.
    OrderingSortDescriptors sortDescriptors() const {
        return orderingCriterion ? quorin::sortDescriptors(*orderingCriterion, ascending) : OrderingSortDescriptors();
    }
};

struct FilteringContextState {
    SharedEquivalences equivalences;  // none reads as no groups
    DuplicateSearch filteringString;
    OrderingSortDescriptors equivalenceSortDescriptors;
    // The order of the flat list of the Selected category.
    OrderingSortDescriptors duplicateSortDescriptors;
};

}  // namespace quorin
