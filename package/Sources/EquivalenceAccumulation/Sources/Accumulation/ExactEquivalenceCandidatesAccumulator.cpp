#include "EquivalenceAccumulation/Sources/Accumulation/ExactEquivalenceCandidatesAccumulator.h"

namespace quorin {

bool isSameUnchangedFile(const MatchingNode& registered, const MatchingNode& seen) {
    return isSameUnchangedFile(registered.attributes(), seen.attributes());
}

bool isSameUnchangedFile(const NodeAttributes& before, const NodeAttributes& now) {
    // The modification date alone misses a file rewritten within its resolution, and one replaced
    // by another file with the same date.
    return before.dateOfModification() == now.dateOfModification() && before.modificationTime() == now.modificationTime() &&
           before.statusChangeTime() == now.statusChangeTime() && before.exactSize() == now.exactSize() &&
           before.fileResourceID() == now.fileResourceID();
}

}  // namespace quorin
