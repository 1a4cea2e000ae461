/*
 * Builds a library track as a node without a parent folder, and stores it only beneath the stored
 * node registered for its library.
 */
#include "FileServices/Sources/Matching/MatchingITunesItemNode.h"

#include "FileModel/Sources/Node/QNITunesLibraryItemNode.h"

namespace quorin {

// With a null parent, belongsToCloudService() has no folders to walk and no folder's claim can
// rule out modelling.
MatchingITunesItemNode::MatchingITunesItemNode(MatchingNodesFactoryInterface& factory, NodeLocationPtr location,
                                               NodeAttributesPtr attributes, MatchingDirectoryNodePtr libraryNode,
                                               QNITunesLibraryItemIdentifierPtr mediaItemIdentifier, ITunesItemInfoPtr iTunesItemInfo)
    : MatchingNode(factory, std::move(location), std::move(attributes), nullptr),
      libraryNode_(std::move(libraryNode)),
      mediaItemIdentifier_(std::move(mediaItemIdentifier)),
      iTunesItemInfo_(std::move(iTunesItemInfo)) {}

QNBaseNodePtr MatchingITunesItemNode::buildStorableNode() const {
    auto library = storedLibraryNode(*libraryNode_);
    // Checked before storableParts(), which may fetch audio, bundle and image facts that an
    // unstored item would not need.
    if (!library) return nullptr;
    return std::make_shared<const QNITunesLibraryItemNode>(mediaItemIdentifier_, iTunesItemInfo_, std::move(library),
                                                           storableParts());
}

}  // namespace quorin
