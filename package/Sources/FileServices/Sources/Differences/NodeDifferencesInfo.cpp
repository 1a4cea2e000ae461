/*
 * Builds one copy's record, fetching its factors from the node's facts during construction.
 */
#include "FileServices/Sources/Differences/NodeDifferencesInfo.h"

namespace quorin {

// The differences member is declared before node_, so it reads node before the move; declared
// after it, the fetch would get a null pointer.
NodeDifferencesInfo::NodeDifferencesInfo(std::int64_t identifier, std::shared_ptr<const DuplicateNodeFacts> node,
                                         EquivalenceKind equivalenceKind, std::optional<std::int64_t> substitutionIdentifier)
    : differences(DuplicateDifferenceFlags(), {}, fetchDuplicateFactors(node)),
      identifier_(identifier),
      node_(std::move(node)),
      equivalenceKind_(equivalenceKind),
      substitutionIdentifier_(substitutionIdentifier) {}

}  // namespace quorin
