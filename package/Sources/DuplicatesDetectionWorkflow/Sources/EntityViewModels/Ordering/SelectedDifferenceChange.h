#pragma once
// Choosing the difference a group's copies are ordered by. Writing the value the group already has
// does nothing. Otherwise the group's delegate hears that the children will be rearranged, the
// stored group (when there is one in a context) takes the new difference at once and without undo
// registration (an observed write of its stored text; none stores the empty text), both displayed
// orders are dropped, and the delegate hears that the children were rearranged. Without a stored
// group only the notices and the reset happen, so the shown order still follows the choice.

#include <memory>
#include <optional>

#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileServices/Sources/Differences/EquivalenceDifferenceBox.h"
#include "SpecificTools/Sources/Logging/Logger.h"

namespace quorin {

// What the change needs from a group view model.
class DifferenceRearrangedGroup {
public:
    virtual ~DifferenceRearrangedGroup() = default;

    // The stored group; none without one.
    virtual std::shared_ptr<QNEquivalence> rearrangedModel() const = 0;
    virtual void willRearrangeChildren() = 0;
    // Drops both displayed orders inside one grouped change notice.
    virtual void updateDisplayedDuplicates() = 0;
    virtual void didRearrangeChildren() = 0;
};

// The stored group's chosen difference as a box; none without a stored group or a difference.
std::optional<EquivalenceDifferenceBox> selectedDifferenceBox(const DifferenceRearrangedGroup& group);
// A failure to store the choice is logged; the order is rearranged all the same.
void changeSelectedDifference(DifferenceRearrangedGroup& group, const std::optional<EquivalenceDifferenceBox>& difference,
                              Logger& logger = Logger::instance());

}  // namespace quorin
