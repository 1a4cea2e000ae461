/*
 * Implements what the node kinds share: URL lookups done on first read, identity hashing and the
 * archive form of the base keys. A kind's encode runs the base encode first, and its decode calls
 * decodeParts and builds the node from the Parts it returns. The two sides share the key constants
 * and the raw strings for type and service, so a change to one needs the matching change to the
 * other.
 */
#include "FileModel/Sources/Node/QNBaseNode.h"

#include <functional>

#include "FileModel/Sources/Node/NodeVolume.h"
#include "Tools/Sources/Coding.h"
#include "platform/archive/Encoder.h"

namespace quorin {

// A new node kind has to be listed here too, or a decode limited to this set will not admit it.
const archive::AllowedClasses& QNBaseNode::nodeClassNames() {
    static const archive::AllowedClasses names = {"QNFileNode", "QNDirectoryNode", "QNITunesLibraryItemNode",
                                                  "QNPhotosLibraryItemNode"};
    return names;
}

QNBaseNode::QNBaseNode(Parts parts) : parts_(std::move(parts)) {}

std::optional<FileUrl> QNBaseNode::previewURL() const {
    return previewURL_.get([this]() -> std::optional<FileUrl> {
        auto bookmarked = location().bookmarkedURL();
        if (bookmarked && bookmarked->isReachable()) return bookmarked;
        return std::nullopt;
    });
}

std::optional<FileUrl> QNBaseNode::volumeURL() const {
    return volumeURL_.get([this]() -> std::optional<FileUrl> {
        if (auto url = location().url()) return volumeURLOfItem(url->path());
        return std::nullopt;
    });
}

// Hashes the address to agree with the identity test in isEqual. A kind that overrides one must
// override the other, or equal nodes could land in different buckets of a container using
// QNBaseNodeHash.
std::size_t QNBaseNode::hash() const { return std::hash<const void*>()(this); }

Result<void> QNBaseNode::encode(archive::Encoder& encoder) const {
    tzEncodeObject(encoder, parts_.location, kLocationKey);
    tzEncodeObject(encoder, parts_.attributes, kAttributesKey);
    tzEncodeObject(encoder, parts_.content, kContentKey);
    tzEncodeObject(encoder, std::string(parts_.type.rawValue()), kTypeKey);
    std::optional<std::string> service;
    if (parts_.belongsToCloudService) service = std::string(parts_.belongsToCloudService->rawValue());
    tzEncodeObject(encoder, service, kBelongsToCloudServiceKey);
    return {};
}

Result<QNBaseNode::Parts> QNBaseNode::decodeParts(const archive::Decoder& decoder) {
    auto location = tzDecodeObject<NodeLocation>(decoder, kLocationKey);
    if (!location) return location.error();
    auto attributes = tzDecodeObject<NodeAttributes>(decoder, kAttributesKey);
    if (!attributes) return attributes.error();
    auto content = tzDecodeObject<NodeContent>(decoder, kContentKey);
    if (!content) return content.error();
    auto service = tzDecodeOptionalString(decoder, kBelongsToCloudServiceKey);
    if (!service) return service.error();
    auto typeName = tzDecodeString(decoder, kTypeKey);
    if (!typeName) return typeName.error();
    // The match is case-sensitive: "Archive" yields a type, while "archive" ends in the mismatch
    // error below.
    auto type = NodeType::fromRawValue(*typeName);
    if (!type) {
        Error error = archive::archiveError(archive::kTypeMismatch,
                                            "Key \"type\" of \"" + decoder.className() + "\" holds an unknown node type");
        error.setInfo("key", std::string(kTypeKey));
        return error;
    }
    // The decoders made these objects mutable; the archive hands every object out as const. The
    // sizes in the attributes and the digest in the content stay writable after decoding.
    Parts parts;
    parts.location = std::move(*location);
    parts.attributes = std::const_pointer_cast<NodeAttributes>(std::move(*attributes));
    parts.content = std::const_pointer_cast<NodeContent>(std::move(*content));
    parts.type = *type;
    // The first star reaches the optional inside the Result and tests for presence; the second
    // reaches the string.
    if (*service) parts.belongsToCloudService = CloudService::fromRawValue(**service);
    return parts;
}

}  // namespace quorin
