#pragma once
// One file track of a Music/iTunes library as the library agent hands it over: the library's
// identifier of the track, its facts, its file and the file's attributes. Immutable; not archived.

#include <memory>

#include "FileModel/Sources/ItemInfo/ITunesItemInfo.h"
#include "FileModel/Sources/Node/NodeAttributes.h"
#include "FileModel/Sources/Node/QNMediaLibraryItemIdentifier.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

class ConvertedITunesFileTrack {
public:
    ConvertedITunesFileTrack(QNITunesLibraryItemIdentifierPtr uniqueIdentifier, ITunesItemInfoPtr itemInfo, FileUrl url,
                             NodeAttributesPtr nodeAttributes)
        : uniqueIdentifier_(std::move(uniqueIdentifier)),
          itemInfo_(std::move(itemInfo)),
          url_(std::move(url)),
          nodeAttributes_(std::move(nodeAttributes)) {}

    const QNITunesLibraryItemIdentifierPtr& uniqueIdentifier() const { return uniqueIdentifier_; }
    const ITunesItemInfoPtr& itemInfo() const { return itemInfo_; }
    const FileUrl& url() const { return url_; }
    const NodeAttributesPtr& nodeAttributes() const { return nodeAttributes_; }

private:
    const QNITunesLibraryItemIdentifierPtr uniqueIdentifier_;
    const ITunesItemInfoPtr itemInfo_;
    const FileUrl url_;
    const NodeAttributesPtr nodeAttributes_;
};

using ConvertedITunesFileTrackPtr = std::shared_ptr<const ConvertedITunesFileTrack>;

}  // namespace quorin
