#pragma once
// Export records of stored groups, as the equivalences export command writes them: the selection of
// each copy is the one in force at the time of the export, the user's changes included.
//
// Reads stored objects: call on the queue of their context.

#include <memory>
#include <optional>
#include <vector>

#include "ScanningService/Sources/Export/EquivalenceExport.h"

namespace quorin {

class QNDuplicate;
class QNEquivalence;

// The copy, or none when its node has no location URL or its scan location has none.
std::optional<Equivalence::Duplicate> exportedDuplicate(QNDuplicate& duplicate);
// The group with every copy that has both URLs, in the group's own order.
Equivalence exportedEquivalence(QNEquivalence& equivalence);
// The JSON object tree of the groups' export, with the shared resolver.
Result<Value> exportJSON(const std::vector<std::shared_ptr<QNEquivalence>>& equivalences);

}  // namespace quorin
