/*
 * Presents the files of one library item as a single composite node and answers for the item by
 * asking its member nodes. The constructor arranges the members twice: the child list, master
 * first, serves validation and the handing over of image facts, while the similar-match list,
 * preview first, decides whose perceptual hashes stand for the item. Building the stored node
 * passes the item's image facts to the members before any of them builds its own stored node.
 */
#include "FileServices/Sources/Matching/MatchingPhotosItemNode.h"

#include "FileModel/Sources/Node/QNPhotosLibraryItemNode.h"

namespace quorin {

namespace {

// Null entries among the listed nodes are dropped, but the thumbnails are appended unchecked, so
// they must not be null: the methods below dereference every child.
std::vector<MatchingNodePtr> presentInOrder(std::initializer_list<const MatchingNodePtr*> nodes,
                                            const std::vector<MatchingNodePtr>& thumbnails) {
    std::vector<MatchingNodePtr> result;
    for (const MatchingNodePtr* node : nodes) {
        if (*node) result.push_back(*node);
    }
    result.insert(result.end(), thumbnails.begin(), thumbnails.end());
    return result;
}

}  // namespace

// similarMatchNodes_ is computed from the members, since the parameters have been moved from by
// then. This relies on its being declared after them in the class, because members are initialised
// in declaration order.
MatchingPhotosItemNode::MatchingPhotosItemNode(MatchingNodesFactoryInterface& factory, NodeLocationPtr location,
                                               NodeAttributesPtr attributes, MatchingDirectoryNodePtr libraryNode,
                                               PhotosItemInfoPtr photosItemInfo, MatchingNodePtr masterNode,
                                               MatchingNodePtr previewNode, std::vector<MatchingNodePtr> thumbnailNodes)
    : MatchingCompositeNode(factory, std::move(location), std::move(attributes), nullptr),
      libraryNode_(std::move(libraryNode)),
      photosItemInfo_(std::move(photosItemInfo)),
      masterNode_(std::move(masterNode)),
      previewNode_(std::move(previewNode)),
      thumbnailNodes_(std::move(thumbnailNodes)),
      similarMatchNodes_(presentInOrder({&previewNode_, &masterNode_}, thumbnailNodes_)) {
    for (auto& child : presentInOrder({&masterNode_, &previewNode_}, thumbnailNodes_)) addChildNode(std::move(child));
}

std::vector<MatchingNodePtr> MatchingPhotosItemNode::exactMatchNodes() const {
    // The preview and thumbnails never stand in for a missing master here, unlike in the
    // similar-match list.
    if (!masterNode_) return {};
    return {masterNode_};
}

std::optional<PerceptualImageHashes> MatchingPhotosItemNode::imageHash() const {
    if (similarMatchNodes_.empty()) return std::nullopt;
    return similarMatchNodes_.front()->imageHash();
}

NodeValidationReport MatchingPhotosItemNode::validationReport() const {
    NodeValidationReport own = ownValidationReport();
    if (own.isIgnored) return own;
    for (const auto& child : childNodes()) {
        NodeValidationReport report = child->validationReport();
        // The member's whole report is returned, with its membership mode and paths, not just its
        // ignored flag; later children are not asked.
        if (report.isIgnored) return report;
    }
    return own;
}

bool MatchingPhotosItemNode::isModelingIntoDuplicateAllowed() const {
    return MatchingCompositeNode::isModelingIntoDuplicateAllowed() && !photosItemInfo_->isInDeletedAlbum();
}

QNBaseNodePtr MatchingPhotosItemNode::buildStorableNode() const {
    auto library = storedLibraryNode(*libraryNode_);
    // Checked first, so that no image facts are fetched or handed to members for an item that
    // cannot be stored.
    if (!library) return nullptr;
    auto content = std::make_shared<NodeContent>(nullptr, nullptr, nullptr, exactFileHashData());
    // The item's own facts, not a member's: the base read fetches them once when due.
    const ImageInfoPtr imageFacts = MatchingNode::imageInfo();
    // Must come before the buildStorableNode() calls below, since the members' stored nodes are to
    // carry these facts.
    for (const auto& member : childNodes()) member->setImageInfo(imageFacts);

    QNBaseNode::Parts parts{locationPtr(), attributesPtr(), std::move(content), type(), belongsToCloudService()};
    QNPhotosLibraryItemNode::Files files;
    if (masterNode_) files.masterNode = masterNode_->buildStorableNode();
    if (previewNode_) files.previewNode = previewNode_->buildStorableNode();
    for (const auto& thumbnail : thumbnailNodes_) files.thumbnailNodes.push_back(thumbnail->buildStorableNode());
    return std::make_shared<const QNPhotosLibraryItemNode>(photosIdentifier(), photosItemInfo_, std::move(library), std::move(parts),
                                                           std::move(files));
}

}  // namespace quorin
