#pragma once
// MatchingITunesItemNode: a track of a Music/iTunes library. It is matched as the file it stands
// on (its kind, audio facts and digest); it has no parent folder, and carries the track's
// identifier and the library's facts about it for its stored form.

#include "FileModel/Sources/ItemInfo/ITunesItemInfo.h"
#include "FileModel/Sources/Node/QNMediaLibraryItemIdentifier.h"
#include "FileServices/Sources/Matching/MatchingMediaLibraryItemNode.h"

namespace quorin {

class MatchingITunesItemNode : public MatchingNode, public MatchingMediaLibraryItemNode {
public:
    MatchingITunesItemNode(MatchingNodesFactoryInterface& factory, NodeLocationPtr location, NodeAttributesPtr attributes,
                           MatchingDirectoryNodePtr libraryNode, QNITunesLibraryItemIdentifierPtr mediaItemIdentifier,
                           ITunesItemInfoPtr iTunesItemInfo);

    const MatchingDirectoryNodePtr& libraryNode() const override { return libraryNode_; }
    const QNITunesLibraryItemIdentifierPtr& mediaItemIdentifier() const { return mediaItemIdentifier_; }
    const ITunesItemInfoPtr& iTunesItemInfo() const { return iTunesItemInfo_; }

    // A Music/iTunes item node of the stored library node the factory registered for the library;
    // null when the library was never registered.
    QNBaseNodePtr buildStorableNode() const override;

private:
    const MatchingDirectoryNodePtr libraryNode_;
    const QNITunesLibraryItemIdentifierPtr mediaItemIdentifier_;
    const ITunesItemInfoPtr iTunesItemInfo_;
};

}  // namespace quorin
