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

}  // namespace quorin
