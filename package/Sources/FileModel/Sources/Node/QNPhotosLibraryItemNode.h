#pragma once
// QNPhotosLibraryItemNode: the node of one Photos library item, which may consist of several files
// (the master, a preview, thumbnails). It carries the Photos identifier of the item, the library's
// facts about it and the node of the library package, and answers its preview, sizes, hard links,
// identity, audio and image facts and name from its files (infoOrderedNodes()):
// - previewURL, numberOfHardlinks, fileResourceID: those of the first file (none, 1, none without
//   files); diskSize, exactSize: the largest among the files (0 without files);
// - audioInfo, imageInfo: the first file's that has one (the item's own content is not asked);
// - relativeName: the info's file name; else the first file's name; else its own location's;
// - canTakeNameFromURL: false.
// Everything else comes from its own location, attributes and content.
//
// Two Photos item nodes are equal when their Photos identifiers are; the hash follows it.
//
// Archived as "QNPhotosLibraryItemNode": the base keys, then "masterNode", "previewNode" (each nil
// when absent), "thumbnailNodes" (a list, possibly empty), "photosItemInfo" (nil when absent),
// "photosIdentifier" and "mediaLibraryNode". The file nodes may be of any node kind; the list,
// the identifier and the library node are required. The ordered files are not archived.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FileModel/Sources/ItemInfo/PhotosItemInfo.h"
#include "FileModel/Sources/Node/QNMediaLibraryItemNode.h"

namespace quorin {

class QNPhotosLibraryItemNode final : public QNBaseNode, public QNMediaLibraryItemNode {
public:
    static constexpr const char* kArchiveClassName = "QNPhotosLibraryItemNode";
    static constexpr const char* kMasterNodeKey = "masterNode";
    static constexpr const char* kPreviewNodeKey = "previewNode";
    static constexpr const char* kThumbnailNodesKey = "thumbnailNodes";
    static constexpr const char* kPhotosItemInfoKey = "photosItemInfo";
    static constexpr const char* kPhotosIdentifierKey = "photosIdentifier";
    static constexpr const char* kMediaLibraryNodeKey = "mediaLibraryNode";

    using Nodes = std::vector<QNBaseNodePtr>;

    struct Files {
        QNBaseNodePtr masterNode;
        QNBaseNodePtr previewNode;
        Nodes thumbnailNodes;
    };

    // `mediaLibraryNode` must not be null; no file node may be null.
    QNPhotosLibraryItemNode(std::string photosIdentifier, PhotosItemInfoPtr photosItemInfo,
                            QNDirectoryNodePtr mediaLibraryNode, Parts parts, Files files);

    const std::string& photosIdentifier() const { return photosIdentifier_; }
    const PhotosItemInfoPtr& photosItemInfo() const { return photosItemInfo_; }
    const QNDirectoryNodePtr& mediaLibraryNode() const override { return mediaLibraryNode_; }
    const QNBaseNodePtr& masterNode() const { return files_.masterNode; }
    const QNBaseNodePtr& previewNode() const { return files_.previewNode; }
    const Nodes& thumbnailNodes() const { return files_.thumbnailNodes; }

    // The master, the preview and the thumbnails in their order, made on first read; an assignment
    // replaces them. What members answered from the files before an assignment stays valid.
    Nodes infoOrderedNodes() const;
    void setInfoOrderedNodes(Nodes nodes);

    std::optional<FileUrl> previewURL() const override;
    const std::shared_ptr<const AudioInfo>& audioInfo() const override;
    const ImageInfoPtr& imageInfo() const override;
    std::int64_t diskSize() const override;
    std::int64_t exactSize() const override;
    std::int64_t numberOfHardlinks() const override;
    std::optional<archive::Bytes> fileResourceID() const override;
    std::string_view relativeName() const override;
    bool canTakeNameFromURL() const override { return false; }

    bool isEqual(const QNBaseNode& other) const override;
    std::size_t hash() const override;

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<QNPhotosLibraryItemNode>> decode(archive::Decoder& decoder);

private:
    using NodesSnapshot = std::shared_ptr<const Nodes>;
    NodesSnapshot orderedNodes() const;

    const std::string photosIdentifier_;
    const PhotosItemInfoPtr photosItemInfo_;
    const QNDirectoryNodePtr mediaLibraryNode_;
    const Files files_;

    mutable std::mutex orderedNodesMutex_;
    mutable NodesSnapshot orderedNodes_;
    // Replaced orders, kept so that answers taken from their nodes stay valid.
    std::vector<NodesSnapshot> replacedOrders_;
};

}  // namespace quorin
