#pragma once
// QNITunesLibraryItemNode: the node of one Music/iTunes track file: a file node that also carries
// the library's facts about the track, the library's identifier of it and the node of the library
// package (a folder node with its library info).
//
// Archived as "QNITunesLibraryItemNode": the base keys, then "iTunesItemInfo" and
// "mediaItemIdentifier" (each nil when absent) and the required "mediaLibraryNode".

#include <memory>

#include "FileModel/Sources/ItemInfo/ITunesItemInfo.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/Sources/Node/QNMediaLibraryItemIdentifier.h"
#include "FileModel/Sources/Node/QNMediaLibraryItemNode.h"

namespace quorin {

class TZURLResolver;

class QNITunesLibraryItemNode final : public QNFileNode, public QNMediaLibraryItemNode {
public:
    static constexpr const char* kArchiveClassName = "QNITunesLibraryItemNode";
    static constexpr const char* kITunesItemInfoKey = "iTunesItemInfo";
    static constexpr const char* kMediaItemIdentifierKey = "mediaItemIdentifier";
    static constexpr const char* kMediaLibraryNodeKey = "mediaLibraryNode";

    // `mediaLibraryNode` must not be null.
    QNITunesLibraryItemNode(QNITunesLibraryItemIdentifierPtr mediaItemIdentifier, ITunesItemInfoPtr iTunesItemInfo,
                            QNDirectoryNodePtr mediaLibraryNode, Parts parts);

    const ITunesItemInfoPtr& iTunesItemInfo() const { return iTunesItemInfo_; }
    const QNITunesLibraryItemIdentifierPtr& mediaItemIdentifier() const { return mediaItemIdentifier_; }
    const QNDirectoryNodePtr& mediaLibraryNode() const override { return mediaLibraryNode_; }

    // Whether the library node's info is a Music/iTunes library info marked as the default library.
    bool isMemberOfDefaultITunesLibrary() const;

    // The node of the same track as found at `url` (after a put back): the given identifier, info
    // and attributes, this node's library node, content object (so the two see one digest), kind
    // and cloud service, and a location made from `url` in this node's scan location. None when
    // `url` does not lie in that scan location: a node never names another file than its
    // attributes describe. `resolver` abbreviates the path (the shared one when none is given).
    std::shared_ptr<QNITunesLibraryItemNode> makeNode(QNITunesLibraryItemIdentifierPtr mediaItemIdentifier,
                                                      ITunesItemInfoPtr iTunesItemInfo, const FileUrl& url,
                                                      NodeAttributesPtr nodeAttributes,
                                                      const TZURLResolver* resolver = nullptr) const;

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<QNITunesLibraryItemNode>> decode(archive::Decoder& decoder);

private:
    const QNITunesLibraryItemIdentifierPtr mediaItemIdentifier_;
    const ITunesItemInfoPtr iTunesItemInfo_;
    const QNDirectoryNodePtr mediaLibraryNode_;
};

}  // namespace quorin
