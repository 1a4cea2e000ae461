#pragma once
// The difference the user chose to highlight for a stored group (entity "Equivalence"), kept as
// its identifier in `rawSelectedDifference`. Reading: a missing text counts as empty, "DiskSize"
// reads as Size, an identifier that names nothing reads as none. Writing a difference stores its
// identifier; writing none changes nothing, so the previous choice stays. On the context's queue.

#include <optional>

#include "FileServices/Sources/Differences/EquivalenceDifference.h"
#include "platform/objectstore/ManagedObject.h"

namespace quorin {

std::optional<EquivalenceDifference> selectedDifference(const objectstore::ManagedObject& equivalence);
void setSelectedDifference(objectstore::ManagedObject& equivalence, std::optional<EquivalenceDifference> difference);

}  // namespace quorin
