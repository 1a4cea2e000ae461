#pragma once
// MatchingDirectoryNode: a folder, package or bundle. Besides the node facts it counts its children
// (all of them, the matchable ones, the unsafe-to-match ones, and the child folders found empty),
// collects the hashes its children report for duplicate-folder matching, and knows its
// media-library facts.
//
// Threads: the counters and the unseen-content mark are atomic; the child-hash accumulator is kept under its own lock (the
// walk counts children while the candidates provider reports hashes); the media-library facts are
// a lazy fact whose fetch may take this folder's bundle and kind guards (see MatchingNode).

#include <atomic>
#include <cstdint>
#include <optional>

#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileServices/Sources/Matching/ChildHashesAccumulator.h"
#include "FileServices/Sources/Matching/MatchingNode.h"
#include "platform/dispatch/CompactMutex.h"

namespace quorin {

class MatchingDirectoryNode : public MatchingNode {
public:
    MatchingDirectoryNode(MatchingNodesFactoryInterface& factory, NodeLocationPtr location, NodeAttributesPtr attributes,
                          MatchingDirectoryNodePtr parentNode);

    // Nothing in this system assigns a cloud service to a folder yet; always none.
    std::optional<CloudService> rootOfCloudService() const { return std::nullopt; }
    std::optional<CloudService> belongsToCloudService() const override;

    // Fetched once from the factory (none included); setting replaces it.
    virtual MediaLibraryInfoPtr mediaLibraryInfo() const;
    virtual void setMediaLibraryInfo(MediaLibraryInfoPtr info);

    std::int64_t numberOfNodes() const { return numberOfNodes_.load(std::memory_order_acquire); }
    std::int64_t numberOfMatchableNodes() const { return numberOfMatchableNodes_.load(std::memory_order_acquire); }
    std::int64_t numberOfUnsafeToMatchNodes() const { return numberOfUnsafeToMatchNodes_.load(std::memory_order_acquire); }
    std::int64_t numberOfEmptyChildDirectories() const {
        return numberOfEmptyChildDirectories_.load(std::memory_order_acquire);
    }
    void setNumberOfEmptyChildDirectories(std::int64_t count) {
        numberOfEmptyChildDirectories_.store(count, std::memory_order_release);
    }

    // Counts a child: one more node, and by the child's membership mode one more matchable
    // (regular) or unsafe-to-match (untouchable) node. A transparent child is content the folder's
    // key does not cover, so it marks the folder as holding unseen content. Whether the child is
    // ignored changes nothing more.
    virtual void addChildNode(const MatchingNode& child);

    // Set when the folder holds something its key does not account for: it was not entered, its
    // listing failed, an entry was left out (a special file, one that vanished), or a child is
    // transparent. Such a folder must never match a folder without that content.
    bool hasUnseenContent() const { return hasUnseenContent_.load(std::memory_order_acquire); }
    void markUnseenContent() { hasUnseenContent_.store(true, std::memory_order_release); }

    // A copy of the accumulator as it is now.
    ChildHashesAccumulator childHashesAccumulator() const;
    virtual void insert(std::optional<std::int64_t> childHash, std::int64_t childDiskSize, std::int64_t childExactSize);
    virtual void normalizeChildHashesAccumulatorIfNeeded();

    // Outside a bundle an ignored folder is not entered; otherwise its kind decides (everything but
    // an application bundle is entered).
    virtual bool checkIfEnumerationAllowed() const;

    // A folder needs a child that is neither an empty folder nor unmatched, or must be an
    // application bundle, before the rules of every node apply.
    bool isModelingIntoDuplicateAllowed() const override;

    // A folder node carrying the folder's media-library facts (fetched if needed).
    QNBaseNodePtr buildStorableNode() const override;

protected:
    bool computeEnumerationAllowed() const override { return checkIfEnumerationAllowed(); }

private:
    mutable LazyFact<MediaLibraryInfoPtr> mediaLibraryInfo_;
    std::atomic<std::int64_t> numberOfNodes_{0};
    std::atomic<std::int64_t> numberOfMatchableNodes_{0};
    std::atomic<std::int64_t> numberOfEmptyChildDirectories_{0};
    std::atomic<std::int64_t> numberOfUnsafeToMatchNodes_{0};
    std::atomic<bool> hasUnseenContent_{false};
    mutable dispatch::CompactMutex childHashesMutex_;
    ChildHashesAccumulator childHashesAccumulator_;
};

}  // namespace quorin
