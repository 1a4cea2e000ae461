#pragma once
// The differences of a stored group and of its copies, kept in memory on the entities (the
// group's and the copies' transient slots, emptied when an object turns into a fault) and worked
// out again on demand from the copies' stored nodes.
//
// States of a group: not computed (its slot empty) and computed (the group's slot and every copy's
// slot filled). The first read of a group's info, or of the differences or hard-link group of any
// copy whose slot is empty, computes the whole group at once. Setting a copy's differences (the
// scanning service does so for each new copy) or a group's info fills just that slot. A reset
// replaces every copy's differences by newly detected ones: marks only the auto-selector sets are
// not carried over, hard-link groups are numbered again.
//
// Each copy is detected with its node's facts, its group kind and the copy it was replaced with by
// a hard link in a cleaning (NodeSubstitutionIdentifierOwner.h). A copy whose node does not decode
// still gets differences, those of a node without facts: it is not accessible, so it is never
// selected and never cleaned.
//
// Used on the queue of the objects' context. Setting a copy's differences notifies observers of
// its "differences" and "hardlinkedGroupID".

#include <cstdint>
#include <optional>
#include <vector>

#include "FileServices/Sources/Differences/DuplicateDifferences.h"
#include "FileServices/Sources/Differences/EquivalenceDifferencesInfo.h"

namespace quorin {

class QNDuplicate;
class QNEquivalence;

inline constexpr const char* kDifferencesKey = "differences";
inline constexpr const char* kHardlinkedGroupIDKey = "hardlinkedGroupID";

EquivalenceDifferencesInfo differencesInfo(QNEquivalence& group);
void setDifferencesInfo(QNEquivalence& group, EquivalenceDifferencesInfo info);
// Detects the differences of the group and all its copies again.
void resetDifferencesInfo(QNEquivalence& group);

// A copy outside any group, or not among its group's copies, has no differences to detect: it
// reads the differences of a copy without facts.
DuplicateDifferences differences(QNDuplicate& duplicate);
// The flags of differences(), read without copying the factors and patterns: what warnings and the
// choice of a kept copy look at, for every copy of every group a selection change reaches.
DuplicateDifferenceFlags differenceFlags(QNDuplicate& duplicate);
void setDifferences(QNDuplicate& duplicate, DuplicateDifferences differences);
std::optional<std::int64_t> hardlinkedGroupID(QNDuplicate& duplicate);
// For a group none of whose copies has differences yet: the hard-link group each copy's first read
// would give, in the order of the group's copies, worked out from the copies' resource identifiers
// and substitutions alone. Nothing is stored, so a later read still detects the whole group. None
// once some copy has differences: those are read copy by copy (hardlinkedGroupID).
std::optional<std::vector<std::optional<std::int64_t>>> hardlinkedGroupIDsBeforeDetection(QNEquivalence& group);

}  // namespace quorin
