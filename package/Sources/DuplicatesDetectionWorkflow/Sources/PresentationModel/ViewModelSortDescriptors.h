#pragma once
// Orders the view models of the results lists by the descriptors of an ordering criterion. The key
// each descriptor names is read once per view model and sort, not at each comparison:
// - a group: "exactSize" its exact bytes (a hard-linked file once), "name" the group's own stored
//   name (not the display name fetched in the background), "duplicates.@count" and
//   "selectedDuplicates.@count" the numbers of its members and of its selected members;
// - a copy: "exactSize" its exact bytes, "name" the file name of its URL decoded for display; it has
//   no counts (both read 0).
// Names compare by Unicode scalar values. The first descriptor that does not find two view models
// the same decides; the sort is stable.

#include <cstdint>
#include <optional>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DuplicateViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/OrderingCriterion.h"

namespace quorin {

// A group's exact size is taken from `knownExactSizes` (what ResultGroupFacts counted; one per view
// model, in the same order) where it holds one; the others read their own.
std::vector<EquivalenceViewModelPtr> sortedByDescriptors(std::vector<EquivalenceViewModelPtr> viewModels,
                                                         const OrderingSortDescriptors& descriptors,
                                                         const std::vector<std::optional<std::int64_t>>& knownExactSizes);
std::vector<DuplicateViewModelPtr> sortedByDescriptors(std::vector<DuplicateViewModelPtr> viewModels,
                                                       const OrderingSortDescriptors& descriptors);

}  // namespace quorin
