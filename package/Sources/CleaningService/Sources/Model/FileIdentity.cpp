#include "CleaningService/Sources/Model/FileIdentity.h"

#include "FileModel/Sources/Node/QNBaseNode.h"

namespace quorin {

namespace {

void appendLittleEndian(archive::Bytes& out, std::uint64_t value) {
    for (int byte = 0; byte < 8; ++byte) out.push_back(static_cast<std::uint8_t>(value >> (8 * byte)));
}

std::uint64_t readLittleEndian(const archive::Bytes& data, std::size_t offset) {
    std::uint64_t value = 0;
    for (int byte = 7; byte >= 0; --byte) value = (value << 8) | data[offset + static_cast<std::size_t>(byte)];
    return value;
}

}  // namespace

archive::Bytes FileID::bytes() const {
    archive::Bytes data;
    data.reserve(16);
    appendLittleEndian(data, device);
    appendLittleEndian(data, inode);
    return data;
}

std::optional<FileID> FileID::fromBytes(const archive::Bytes& data) {
    if (data.size() != 16) return std::nullopt;
    return FileID{readLittleEndian(data, 0), readLittleEndian(data, 8)};
}

std::optional<FileIdentity> FileIdentity::ofNode(const QNBaseNode& node) {
    const auto& resourceID = node.fileResourceID();
    if (!resourceID) return std::nullopt;
    auto fileID = FileID::fromBytes(*resourceID);
    if (!fileID) return std::nullopt;
    const auto& attributes = node.attributes();
    return FileIdentity{*fileID, node.exactSize(), attributes.modificationTime(), attributes.statusChangeTime()};
}

}  // namespace quorin
