#pragma once
// MatchingFileNode: a regular file or a symbolic link. A symbolic link takes part in matching by
// its target path but is never modelled into a duplicate.

#include "FileServices/Sources/Matching/MatchingNode.h"

namespace quorin {

class MatchingFileNode : public MatchingNode {
public:
    using MatchingNode::MatchingNode;

    QNBaseNodePtr buildStorableNode() const override;
};

// A scan keeps a node for each of its files: with its shared count it must stay within a 160-byte
// heap block.
static_assert(sizeof(MatchingFileNode) <= 136);

}  // namespace quorin
