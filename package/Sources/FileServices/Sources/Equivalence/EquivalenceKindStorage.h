#pragma once
// The kind of a stored copy (entity "Duplicate") or group (entity "Equivalence"). Both entities
// keep it the same way: `privateEquivalenceKind`, the kind's raw value, and in stores of earlier
// versions `privateEquivalenceInfo`, an archived legacy info whose class tells the kind.
//
// Reading never fails: the string wins when present (a string that is no raw value reads as
// exactHash, and the legacy attribute is then not consulted); otherwise the legacy info's kind;
// otherwise exactHash. Writing stores the raw value and leaves the legacy attribute as it is.
// Both run on the queue of the object's context, like every entity access.

#include "FileServices/Sources/Equivalence/EquivalenceKind.h"
#include "platform/objectstore/ManagedObject.h"

namespace quorin {

EquivalenceKind equivalenceKind(const objectstore::ManagedObject& duplicateOrEquivalence);
void setEquivalenceKind(objectstore::ManagedObject& duplicateOrEquivalence, EquivalenceKind kind);

}  // namespace quorin
