#pragma once
// What a matching node asks of the factory that built it: the slow per-node fetches, the scan
// rules and the scan's validator. MatchingNodesFactory is the real one; any object offering these
// operations can build and exercise nodes.
//
// Each fetch runs on the caller's thread and answers its result; it never writes into the node.
// A node calls a fetch while it holds the guard of the fact being fetched, so a fetch must not read
// that node's lazy facts except the ones named on the fetch.

#include <memory>

#include "FileModel/Sources/ItemInfo/AudioInfo.h"
#include "FileModel/Sources/ItemInfo/BundleInfo.h"
#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Preferences/ExtendedScanRules.h"
#include "FileServices/Sources/Matching/ImageFacts.h"
#include "FileServices/Sources/Matching/NodesValidator.h"

namespace quorin {

class MatchingNode;
class MatchingDirectoryNode;

// Owned by a shared pointer: nodes hold their factory weakly.
class MatchingNodesFactoryInterface : public std::enable_shared_from_this<MatchingNodesFactoryInterface> {
public:
    virtual ~MatchingNodesFactoryInterface() = default;

    // The node's audio facts; null when it is no audio file or they cannot be read.
    virtual AudioInfoPtr fetchAudioInfo(const MatchingNode& node) = 0;
    // The node's image facts and, with `wantsHash`, its perceptual hashes. `knownImageInfo` is the
    // node's fetched image facts, if any.
    virtual ImageFactsFetch fetchImageInfo(const MatchingNode& node, bool wantsHash, ImageInfoPtr knownImageInfo) = 0;
    // The node's bundle facts; null when it is no bundle. Reads no lazy fact of the node.
    virtual BundleInfoPtr fetchBundleInfo(const MatchingNode& node) = 0;
    // The media-library facts of a folder; null when it is no media library. May read the folder's
    // type and bundle facts.
    virtual MediaLibraryInfoPtr fetchMediaLibraryInfo(const MatchingDirectoryNode& node) = 0;

    virtual std::shared_ptr<const ExtendedScanRules> scanRules() const = 0;
    virtual std::shared_ptr<const NodesValidator> validator() = 0;
    // The stored node registered for a library folder; null when it was never registered.
    virtual QNDirectoryNodePtr storableMediaLibraryNode(const MatchingDirectoryNode& libraryNode) const = 0;
};

}  // namespace quorin
