#pragma once
// Which warning a copy of a group shows, from its difference flags: the first line that holds
// decides, in this order: not accessible, not writable, member of a Music library whose version
// was not tested, of such a Photos library, of a non-default Music library, the last copy of the
// group left unselected, no warning. The three library lines apply only while the local rules do
// not allow selecting members of invalid media libraries.
//
// A copy marked as in an untested media library without being marked as in either library is
// treated as one of the untested Music library: its selection is denied, never allowed by default.

#include <optional>

#include "FileServices/Sources/Differences/DuplicateDifferences.h"
#include "FileServices/Sources/Warnings/DuplicateWarning.h"

namespace quorin {

struct EquivalenceWarningFacts {
    bool allowInvalidMediaLibraries = false;
    // Exactly one shown copy of the group that can be kept is not selected (a copy that cannot be
    // kept, canBeKeptCopy(), stays but does not count).
    bool lastOneLeft = false;
};

std::optional<DuplicateWarning> equivalenceMemberWarning(DuplicateDifferenceFlags flags, bool selected,
                                                         const EquivalenceWarningFacts& facts);

}  // namespace quorin
