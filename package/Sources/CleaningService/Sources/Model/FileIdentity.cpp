/*
 * Packs a device and inode pair into 16 bytes and back, and builds a file's identity from what a
 * scanned node recorded, taking the pair from the node's resource identifier.
 */
#include "CleaningService/Sources/Model/FileIdentity.h"

#include "FileModel/Sources/CoreData/LittleEndianWords.h"
#include "FileModel/Sources/Node/QNBaseNode.h"

namespace quorin {

archive::Bytes FileID::bytes() const {
    archive::Bytes data(16);
    storeLittleEndian(data.data(), device);
    storeLittleEndian(data.data() + 8, inode);
    return data;
}

std::optional<FileID> FileID::fromBytes(const archive::Bytes& data) {
    if (data.size() != 16) return std::nullopt;
    return FileID{loadLittleEndian<std::uint64_t>(data.data()), loadLittleEndian<std::uint64_t>(data.data() + 8)};
}

std::optional<FileIdentity> FileIdentity::ofNode(const QNBaseNode& node) {
    const auto& resourceID = node.fileResourceID();
    if (!resourceID) return std::nullopt;
    auto fileID = FileID::fromBytes(*resourceID);
    // An identifier that is not 16 bytes long gives no identity, just as a missing one does.
    if (!fileID) return std::nullopt;
    const auto& attributes = node.attributes();
    return FileIdentity{*fileID, node.exactSize(), attributes.modificationTime(), attributes.statusChangeTime()};
}

}  // namespace quorin
