#include "FileServices/Sources/Matching/WalkedIdentity.h"

#include <cstdint>

namespace quorin {

namespace {

std::uint64_t littleEndianAt(const archive::Bytes& bytes, std::size_t offset) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{bytes[offset + i]} << (8 * i);
    return value;
}

}  // namespace

std::filesystem::path scanRootOf(const NodeLocation& location) {
    const auto& scanLocation = location.scanLocation();
    return scanLocation ? std::filesystem::path(scanLocation->path()) : std::filesystem::path();
}

std::optional<fileio::ExpectedIdentity> walkedIdentity(const NodeAttributes& attributes, const NodeLocation& location) {
    const auto& resourceID = attributes.fileResourceID();
    if (!resourceID || resourceID->size() != 16) return std::nullopt;
    fileio::ExpectedIdentity identity;
    identity.device = littleEndianAt(*resourceID, 0);
    identity.inode = littleEndianAt(*resourceID, 8);
    identity.size = attributes.exactSize();
    identity.modificationTimeNs = attributes.modificationTime();
    identity.statusChangeTimeNs = attributes.statusChangeTime();
    identity.scanRoot = scanRootOf(location);
    return identity;
}

}  // namespace quorin
