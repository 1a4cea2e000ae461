#pragma once
// The facts the differences detection reads (DuplicateNodeFacts.h), answered from a stored copy's
// node. A copy whose node does not decode answers the facts of a node without any: no dates,
// sizes or infos, and no scan location with a URL, so the detection finds it not accessible.

#include <memory>

#include "FileServices/Sources/Differences/DuplicateNodeFacts.h"

namespace quorin {

class QNBaseNode;
class QNDuplicate;

std::shared_ptr<const DuplicateNodeFacts> storedNodeFacts(QNDuplicate& duplicate);
// The same for a node not stored yet (a scan's result); a null node has no facts.
std::shared_ptr<const DuplicateNodeFacts> nodeFacts(std::shared_ptr<const QNBaseNode> node);

}  // namespace quorin
