/*
 * Turns a file node into its stored form, built from storableParts() alone.
 */
#include "FileServices/Sources/Matching/MatchingFileNode.h"

#include "FileModel/Sources/Node/QNFileNode.h"

namespace quorin {

QNBaseNodePtr MatchingFileNode::buildStorableNode() const { return std::make_shared<const QNFileNode>(storableParts()); }

}  // namespace quorin
