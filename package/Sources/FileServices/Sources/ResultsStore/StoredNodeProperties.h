#pragma once
// What a stored copy tells from its node (decoded once per realisation of the copy, through its
// context's storage: ResultsStoreNodeCoder.h), and the node type of a stored group. A copy whose
// node does not decode answers none, or zero for the sizes. The sizes, the folder test and the
// type read the copy's counting facts (QNDuplicate::countingFacts), which decode no node when the
// copy stored them with it.

#include <cstdint>
#include <optional>

#include "FileModel/Sources/Node/NodeType.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

class QNDuplicate;
class QNEquivalence;
struct NodeFactsCheck;

ScanLocationPtr scanLocationOf(QNDuplicate& duplicate);
std::optional<FileUrl> urlOf(QNDuplicate& duplicate);
// The size on disk.
std::int64_t sizeOf(QNDuplicate& duplicate);
// As sizeOf(duplicate), in a walk that took `check` once for its copies (DuplicateNodeCoder.h).
std::int64_t sizeOf(QNDuplicate& duplicate, const NodeFactsCheck& check);
std::int64_t exactSizeOf(QNDuplicate& duplicate);
// A copy of a duplicate-folders group whose node is a folder, not a bundle. Copies of other kinds
// answer false without reading their node.
bool isFolder(QNDuplicate& duplicate);

// The type of the group's initial original's node, else of any member's; none for a group without
// members or when that member's node does not decode.
std::optional<NodeType> typeOf(QNEquivalence& group);

}  // namespace quorin
