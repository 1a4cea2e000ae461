/*
 * Gathers what a folder's children report and decides from it whether the folder may be enumerated
 * or modelled as a duplicate. Children are counted through addChildNode(), and their hashes and
 * sizes arrive through insert(). The accumulator must be normalised before folders are compared,
 * since children may report in any order.
 */
#include "FileServices/Sources/Matching/MatchingDirectoryNode.h"

#include <mutex>

namespace quorin {

MatchingDirectoryNode::MatchingDirectoryNode(MatchingNodesFactoryInterface& factory, NodeLocationPtr location,
                                             NodeAttributesPtr attributes, MatchingDirectoryNodePtr parentNode)
    : MatchingNode(factory, std::move(location), std::move(attributes), std::move(parentNode)) {}

// A folder that is itself a service's root answers for itself before the inherited lookup is
// tried.
std::optional<CloudService> MatchingDirectoryNode::belongsToCloudService() const {
    if (auto service = rootOfCloudService()) return service;
    return MatchingNode::belongsToCloudService();
}

MediaLibraryInfoPtr MatchingDirectoryNode::mediaLibraryInfo() const {
    return mediaLibraryInfo_
        .fetchOnce([this] {
            // Runs under the fact's guard, so it must not read mediaLibraryInfo() of this node
            // again. Without a factory the info is null, as when nothing is found.
            const auto factory = this->factory();
            return presentFact(factory ? factory->fetchMediaLibraryInfo(*this) : nullptr);
        })
        .value_or(nullptr);
}

void MatchingDirectoryNode::setMediaLibraryInfo(MediaLibraryInfoPtr info) { mediaLibraryInfo_.set(presentFact(std::move(info))); }

void MatchingDirectoryNode::addChildNode(const MatchingNode& child) {
    // Counts the child whatever its mode; a concurrent reader may see this total before the
    // counter for the mode has moved.
    numberOfNodes_.fetch_add(1, std::memory_order_acq_rel);
    switch (child.validationReport().membershipMode) {
        case ContainerMembershipMode::regular:
            numberOfMatchableNodes_.fetch_add(1, std::memory_order_acq_rel);
            break;
        case ContainerMembershipMode::untouchable:
            numberOfUnsafeToMatchNodes_.fetch_add(1, std::memory_order_acq_rel);
            break;
        case ContainerMembershipMode::transparent:
            // The child reports no hash, so the folder's key could not tell it apart from a folder
            // without it: removing such a "copy" would take the child with it.
            markUnseenContent();
            break;
    }
}

ChildHashesAccumulator MatchingDirectoryNode::childHashesAccumulator() const {
    std::lock_guard lock(childHashesMutex_);
    return childHashesAccumulator_;
}

void MatchingDirectoryNode::insert(std::optional<std::int64_t> childHash, std::int64_t childDiskSize, std::int64_t childExactSize) {
    std::lock_guard lock(childHashesMutex_);
    childHashesAccumulator_.insert(childHash, childDiskSize, childExactSize);
}

void MatchingDirectoryNode::normalizeChildHashesAccumulatorIfNeeded() {
    std::lock_guard lock(childHashesMutex_);
    childHashesAccumulator_.normalizeIfNeeded();
}

bool MatchingDirectoryNode::checkIfEnumerationAllowed() const {
    // An ignored folder is still enumerated inside a bundle, provided its type allows it.
    if (!isChildOfBundle() && validationReport().isIgnored) return false;
    return type().isEnumerationAllowed();
}

bool MatchingDirectoryNode::isModelingIntoDuplicateAllowed() const {
    // With 3 nodes, 2 of them empty folders, and 1 matchable node, 3 - 2 = 1 passes; with 3 empty
    // folders the difference is 0 and it fails. A macApplication skips this test but not the
    // inherited one below.
    const bool hasMatchableContent =
        numberOfNodes() - numberOfEmptyChildDirectories() >= 1 && numberOfMatchableNodes() >= 1;
    if (!hasMatchableContent && type() != NodeType::macApplication) return false;
    return MatchingNode::isModelingIntoDuplicateAllowed();
}

// Reading the media library info here may trigger its first fetch.
QNBaseNodePtr MatchingDirectoryNode::buildStorableNode() const {
    return std::make_shared<const QNDirectoryNode>(storableParts(), mediaLibraryInfo());
}

}  // namespace quorin
