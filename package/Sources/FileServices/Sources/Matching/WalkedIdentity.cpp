#include "FileServices/Sources/Matching/WalkedIdentity.h"

#include <cstdint>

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

}  // namespace

std::optional<fileio::ExpectedIdentity> walkedIdentity(const NodeAttributes& attributes, const NodeLocation& location) {
    const auto resource = resourceIdentity(attributes);
    if (!resource) return std::nullopt;
    fileio::ExpectedIdentity identity;
    identity.device = resource->device;
    identity.inode = resource->inode;
    identity.size = attributes.exactSize();
    identity.modificationTimeNs = attributes.modificationTime();
    identity.statusChangeTimeNs = attributes.statusChangeTime();
    identity.scanRoot = scanRootOf(location);
    return identity;
}

std::optional<fileio::ExpectedIdentity> walkedIdentity(const MatchingNode& node) {
    auto identity = walkedIdentity(node.attributes(), node.location());
    if (!identity) return std::nullopt;
    const MatchingNode* root = &node;
    while (root->parentNode()) root = root->parentNode().get();
    const auto url = root->url();
    const auto rootIdentity = resourceIdentity(root->attributes());
    if (url && rootIdentity) {
        identity->scanRoot = url->path();
        identity->scanRootIdentity = rootIdentity;
    }
    return identity;
}

}  // namespace quorin
