#include "FileServices/Sources/Matching/WalkedIdentity.h"

#include <cstdint>
#include <memory>

#include "FileModel/Sources/CoreData/LittleEndianWords.h"
#include "FileServices/Sources/Matching/MatchingNode.h"

namespace quorin {

std::filesystem::path scanRootOf(const NodeLocation& location) {
    const auto& scanLocation = location.scanLocation();
    return scanLocation ? std::filesystem::path(scanLocation->path()) : std::filesystem::path();
}

namespace {

std::optional<fs::FileIdentity> resourceIdentity(const NodeAttributes& attributes) {
    const auto& resourceID = attributes.fileResourceID();
    if (!resourceID || resourceID->size() != 16) return std::nullopt;
    return fs::FileIdentity{loadLittleEndian<std::uint64_t>(resourceID->data()),
                            loadLittleEndian<std::uint64_t>(resourceID->data() + 8)};
}

// The walk's root node above `node`, or the node itself. Each folder of a deep file is a step up,
// and the files of a folder ask one after another: the root found for the folder asked last on
// this thread is remembered, weakly, so no node outlives its scan for it.
std::shared_ptr<const MatchingNode> rootNodeAbove(const MatchingNode& node) {
    const auto& parent = node.parentNode();
    if (!parent) return nullptr;
    thread_local std::weak_ptr<const MatchingNode> recentFolder;
    thread_local std::weak_ptr<const MatchingNode> recentRoot;
    if (const auto folder = recentFolder.lock(); folder && folder.get() == parent.get()) {
        if (auto root = recentRoot.lock()) return root;
    }
    const MatchingDirectoryNodePtr* root = &parent;
    while ((*root)->parentNode()) root = &(*root)->parentNode();
    recentFolder = parent;
    recentRoot = *root;
    return *root;
}

// The identity without its root.
std::optional<fileio::ExpectedIdentity> fileIdentity(const NodeAttributes& attributes) {
    const auto resource = resourceIdentity(attributes);
    if (!resource) return std::nullopt;
    fileio::ExpectedIdentity identity;
    identity.device = resource->device;
    identity.inode = resource->inode;
    identity.size = attributes.exactSize();
    identity.modificationTimeNs = attributes.modificationTime();
    identity.statusChangeTimeNs = attributes.statusChangeTime();
    return identity;
}

}  // namespace

std::optional<fileio::ExpectedIdentity> walkedIdentity(const NodeAttributes& attributes, const NodeLocation& location) {
    auto identity = fileIdentity(attributes);
    if (identity) identity->scanRoot = scanRootOf(location);
    return identity;
}

// The root's path is made once: every digest asks, and making a path splits its text anew.
std::optional<fileio::ExpectedIdentity> walkedIdentity(const MatchingNode& node) {
    auto identity = fileIdentity(node.attributes());
    if (!identity) return std::nullopt;
    const auto above = rootNodeAbove(node);
    const MatchingNode* root = above ? above.get() : &node;
    const auto url = root->url();
    const auto rootIdentity = resourceIdentity(root->attributes());
    if (url && rootIdentity) {
        identity->scanRoot = url->path();
        identity->scanRootIdentity = rootIdentity;
    } else {
        identity->scanRoot = scanRootOf(node.location());
    }
    return identity;
}

}  // namespace quorin
