#pragma once
// The coder through which a duplicate's `nodeData` becomes its node and back, without any shared
// object stood in for: every node kind is admitted at the root, and the node is archived in full.
// The file model registers it when its module starts; a store that archives shared objects once
// (scan locations, library nodes) registers its own coder in its place.

#include <memory>

#include "FileModel/Sources/CoreData/DuplicateNodeCoder.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "platform/archive/Archive.h"

namespace quorin {

// The node archived in `data`; nullptr for empty data (no node stored). Options may carry a
// substitution hook and a context; the root's allow-list is always every node kind. Options whose
// allow-list is QNBaseNode::nodeClassNames() already are used as they are, not copied: nodes are
// decoded by the hundred thousand, and a copy of the options costs a dozen allocations.
Result<std::shared_ptr<QNBaseNode>> unarchiveNode(const archive::Bytes& data, const archive::DecodeOptions& options = {});
Result<archive::Bytes> archiveNode(const QNBaseNode& node, const archive::EncodeOptions& options = {});

DuplicateNodeCoder storedNodeCoder();
// Registers storedNodeCoder() unless a coder is registered already (a store's own coder, registered
// before the file model's module was first used, is kept).
void registerStoredNodeCoder();

}  // namespace quorin
