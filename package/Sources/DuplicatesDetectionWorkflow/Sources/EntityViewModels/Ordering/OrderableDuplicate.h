#pragma once
// What ordering the copies of a group needs from one copy's view model: its file's path, its
// stored factors, its hard-link chain, and where to put its place in that chain.

#include <cstdint>
#include <optional>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/LocalizedTextOrder.h"
#include "FileServices/Sources/Differences/DuplicateFactor.h"
#include "FileServices/Sources/Differences/EquivalenceDifference.h"

namespace quorin {

// A copy's place in its hard-link chain in the last produced order. The raw values are those the
// copy view model publishes: none (0) is left on copies outside chains.
enum class InEquivalencePosition : std::int64_t { none = 0, first = 1, middle = 2, last = 3, single = 4 };

class OrderableDuplicate {
public:
    virtual ~OrderableDuplicate() = default;

    // The path of the copy's file node made ready for the path order; none without a node. Read at
    // every comparison of a sort, so an implementation keeps it rather than making it each time.
    virtual const std::optional<PathOrderKey>& pathOrderKey() const = 0;
    // The copy's stored value for the difference; none without differences or without a value.
    virtual std::optional<DuplicateFactor> orderingFactor(EquivalenceDifference difference) const = 0;
    // The hard-link chain the copy belongs to; none when no other copy is linked to its file.
    virtual std::optional<std::int64_t> hardlinkedGroupID() const = 0;
    virtual void setInEquivalencePosition(InEquivalencePosition position) = 0;
};

}  // namespace quorin
