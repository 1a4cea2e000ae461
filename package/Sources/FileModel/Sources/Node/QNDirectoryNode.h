#pragma once
// QNDirectoryNode: the stored node of an item the matching engine held as a folder; for a media
// library package it also carries the library's facts (its MediaLibraryInfo, of whichever kind).
//
// Archived as "QNDirectoryNode": the base keys, then "mediaLibraryInfo" (nil for an ordinary
// folder). A missing info decodes as none; a failure of the base keys fails the whole node.

#include <memory>

#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileModel/Sources/Node/QNBaseNode.h"

namespace quorin {

class QNDirectoryNode final : public QNBaseNode {
public:
    static constexpr const char* kArchiveClassName = "QNDirectoryNode";
    static constexpr const char* kMediaLibraryInfoKey = "mediaLibraryInfo";

    QNDirectoryNode(Parts parts, MediaLibraryInfoPtr mediaLibraryInfo)
        : QNBaseNode(std::move(parts)), mediaLibraryInfo_(std::move(mediaLibraryInfo)) {}

    // The library's facts; none for an ordinary folder.
    const MediaLibraryInfoPtr& mediaLibraryInfo() const { return mediaLibraryInfo_; }
    // The archive class names of the media-library infos a folder node may carry.
    static const archive::AllowedClasses& mediaLibraryInfoClassNames();

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<QNDirectoryNode>> decode(archive::Decoder& decoder);

private:
    const MediaLibraryInfoPtr mediaLibraryInfo_;
};

using QNDirectoryNodePtr = std::shared_ptr<const QNDirectoryNode>;

}  // namespace quorin
