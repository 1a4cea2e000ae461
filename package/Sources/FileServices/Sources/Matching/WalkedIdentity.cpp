#include "FileServices/Sources/Matching/WalkedIdentity.h"

#include <cstdint>

#include "FileModel/Sources/CoreData/LittleEndianWords.h"

namespace quorin {

std::filesystem::path scanRootOf(const NodeLocation& location) {
    const auto& scanLocation = location.scanLocation();
    return scanLocation ? std::filesystem::path(scanLocation->path()) : std::filesystem::path();
}

std::optional<fileio::ExpectedIdentity> walkedIdentity(const NodeAttributes& attributes, const NodeLocation& location) {
    const auto& resourceID = attributes.fileResourceID();
    if (!resourceID || resourceID->size() != 16) return std::nullopt;
    fileio::ExpectedIdentity identity;
    identity.device = loadLittleEndian<std::uint64_t>(resourceID->data());
    identity.inode = loadLittleEndian<std::uint64_t>(resourceID->data() + 8);
    identity.size = attributes.exactSize();
    identity.modificationTimeNs = attributes.modificationTime();
    identity.statusChangeTimeNs = attributes.statusChangeTime();
    identity.scanRoot = scanRootOf(location);
    return identity;
}

}  // namespace quorin
