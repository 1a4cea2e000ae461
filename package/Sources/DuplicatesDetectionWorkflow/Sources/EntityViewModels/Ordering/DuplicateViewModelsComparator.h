#pragma once
// The orders of the copies of a group:
// - the path order: copies without a file node are never before another and nothing is before
//   them; otherwise the localized path order (LocalizedTextOrder::isPathBefore);
// - the factor order of a chosen difference: two missing values go by the path order, a copy
//   without a value comes after one with it, two values go by the difference's rule
//   (DuplicateFactorOrder.h) and by the path order when the rule finds them the same.
// A damaged stored value ranks as missing; the first one a comparator meets is logged once.
//
// Each comparator holds the collator of the default locale at the time it was built.

#include <functional>
#include <optional>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/LocalizedTextOrder.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/OrderableDuplicate.h"
#include "SpecificTools/Sources/Logging/Logger.h"

namespace quorin {

using DuplicateOrderPredicate = std::function<bool(const OrderableDuplicate&, const OrderableDuplicate&)>;

// The factor order of `difference` when one is given and reordering is enabled, else the path order.
DuplicateOrderPredicate duplicateViewModelsComparator(std::optional<EquivalenceDifference> difference, bool reorderingEnabled,
                                                      Logger& logger = Logger::instance());

// The path order alone, for single comparisons.
bool isPathOrderedBefore(const OrderableDuplicate& a, const OrderableDuplicate& b);

// The path order of two copies' keys (OrderableDuplicate::pathOrderKey).
bool isPathOrderKeyBefore(const LocalizedTextOrder& texts, const std::optional<PathOrderKey>& a, const std::optional<PathOrderKey>& b);

}  // namespace quorin
