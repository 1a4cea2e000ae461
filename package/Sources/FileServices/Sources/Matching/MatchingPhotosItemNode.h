#pragma once
// MatchingPhotosItemNode: a Photos item, made of its master file, a preview file and thumbnail
// files inside the library package. It is hashed exactly on its master only; its kind and content
// come from the master, else the preview, else the first thumbnail; its perceptual hashes are those
// of its first similar-match member (the preview, else the master, else the first thumbnail).
//
// The item is ignored as soon as its own file or any member file is ignored, and it is never
// modelled into a duplicate while it lies in the library's album of removed items.
//
// Members are constants; their facts are read with no guard of the item held.

#include <vector>

#include "FileModel/Sources/ItemInfo/PhotosItemInfo.h"
#include "FileServices/Sources/Matching/MatchingCompositeNode.h"
#include "FileServices/Sources/Matching/MatchingMediaLibraryItemNode.h"

namespace quorin {

class MatchingPhotosItemNode : public MatchingCompositeNode, public MatchingMediaLibraryItemNode {
public:
    // `childNodes()` becomes the master, the preview, then the thumbnails, each when present.
    MatchingPhotosItemNode(MatchingNodesFactoryInterface& factory, NodeLocationPtr location, NodeAttributesPtr attributes,
                           MatchingDirectoryNodePtr libraryNode, PhotosItemInfoPtr photosItemInfo, MatchingNodePtr masterNode,
                           MatchingNodePtr previewNode, std::vector<MatchingNodePtr> thumbnailNodes);

    const MatchingDirectoryNodePtr& libraryNode() const override { return libraryNode_; }
    const PhotosItemInfoPtr& photosItemInfo() const { return photosItemInfo_; }
    const std::string& photosIdentifier() const { return photosItemInfo_->identifier(); }
    const MatchingNodePtr& masterNode() const { return masterNode_; }
    const MatchingNodePtr& previewNode() const { return previewNode_; }
    const std::vector<MatchingNodePtr>& thumbnailNodes() const { return thumbnailNodes_; }

    // [master], or [] without one.
    std::vector<MatchingNodePtr> exactMatchNodes() const override;
    // Preview, master, then the thumbnails in order, each when present.
    std::vector<MatchingNodePtr> similarMatchNodes() const override { return similarMatchNodes_; }

    // The first similar member's hashes; none without members. Writing keeps the value on the item
    // itself, which this read does not consult.
    std::optional<PerceptualImageHashes> imageHash() const override;

    // The item's own report unless it, or a member's report, is ignored: then the first ignored one.
    NodeValidationReport validationReport() const override;
    bool isModelingIntoDuplicateAllowed() const override;

    // A Photos item node of the stored library node the factory registered for the library (null
    // when the library was never registered), with
    // no image facts in its own content: the item's image facts (fetched if needed) are handed to
    // its master, preview and thumbnails first, and end up in their stored nodes.
    QNBaseNodePtr buildStorableNode() const override;

private:
    const MatchingDirectoryNodePtr libraryNode_;
    const PhotosItemInfoPtr photosItemInfo_;
    const MatchingNodePtr masterNode_;
    const MatchingNodePtr previewNode_;
    const std::vector<MatchingNodePtr> thumbnailNodes_;
    const std::vector<MatchingNodePtr> similarMatchNodes_;
};

}  // namespace quorin
