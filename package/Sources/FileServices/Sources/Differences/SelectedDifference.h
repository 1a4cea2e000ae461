#pragma once
// The difference the user chose to highlight for a stored group (entity "Equivalence"), kept as
// its identifier in `rawSelectedDifference`. Reading: a missing text counts as empty, "DiskSize"
// reads as Size, an identifier that names nothing reads as none. Writing a difference stores its
// identifier (an observed write: observers of the group's "selectedDifference" are told); writing
// none changes nothing, so the previous choice stays. On the context's queue.

#include <optional>

#include "FileServices/Sources/Differences/EquivalenceDifference.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"

namespace quorin {

std::optional<EquivalenceDifference> selectedDifference(const QNEquivalence& equivalence);
void setSelectedDifference(QNEquivalence& equivalence, std::optional<EquivalenceDifference> difference);

}  // namespace quorin
