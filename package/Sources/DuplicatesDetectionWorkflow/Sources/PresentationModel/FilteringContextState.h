#pragma once
// What the owner of the filtering contexts pushes into them, and what a context keeps of it.
//
// The input is what the scan results phase offers every context at once: the result groups (one
// list shared by all contexts, with the facts they read: ResultGroups.h), the search, the chosen order and direction, and the criterion shown
// in the sidebar. A context keeps the groups, the search and the descriptors of the two orders.

#include <memory>
#include <optional>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/OrderingCriterion.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/DuplicateSearch.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/ResultGroups.h"

namespace quorin {

struct FilteringContextInput {
    SharedResultGroups equivalences;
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
    SharedResultGroups equivalences;  // none reads as no groups
    DuplicateSearch filteringString;
    OrderingSortDescriptors equivalenceSortDescriptors;
    // The order of the flat list of the Selected category.
    OrderingSortDescriptors duplicateSortDescriptors;
};

}  // namespace quorin
