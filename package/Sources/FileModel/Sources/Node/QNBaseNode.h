#pragma once
// QNBaseNode: the stored description of one scanned item: where it lies, what the file system said
// about it, what was learnt from its content, its kind and the cloud-storage service it lies in.
// Only its kinds are made (QNFileNode, QNDirectoryNode and the library item nodes).
//
// A node is a read model: after it is made only the digest in its content changes (under the
// content's lock; nodes made from one another share the content object, so they see one digest),
// and the preview and volume URLs are looked up on first read and kept. So a node may be read from
// any number of threads. The item's sizes live in its attributes, which keep them
// atomic.
//
// Equality is identity (isEqual(), hash()); a kind may answer otherwise (the Photos item node).
// There is no value operator==: stores substitute nodes by identity.
//
// Archived with "location", "attributes", "content", "type" (the kind's raw value) and
// "belongsToCloudService" (the raw value, or nil), in that order; a kind writes its own keys after
// these. The first four are required and an unknown "type" fails the decode; a missing or unknown
// service decodes as none. The URL caches are not archived.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "FileModel/Sources/Node/LazyNodeValue.h"
#include "FileModel/Sources/Node/NodeInfoProxy.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class QNBaseNode : public archive::Codable, public NodeInfoProxy {
public:
    static constexpr const char* kLocationKey = "location";
    static constexpr const char* kAttributesKey = "attributes";
    static constexpr const char* kContentKey = "content";
    static constexpr const char* kTypeKey = "type";
    static constexpr const char* kBelongsToCloudServiceKey = "belongsToCloudService";

    // What every node is made of; location, attributes and content are never null.
    struct Parts {
        NodeLocationPtr location;
        NodeAttributesPtr attributes;
        NodeContentPtr content;
        NodeType type = NodeType::other;
        std::optional<CloudService> belongsToCloudService;
    };

    // The archive class names of every node kind: what a decode that reads "any node" admits.
    static const archive::AllowedClasses& nodeClassNames();

    QNBaseNode(const QNBaseNode&) = delete;
    QNBaseNode& operator=(const QNBaseNode&) = delete;

    const NodeLocation& location() const override { return *parts_.location; }
    const NodeAttributes& attributes() const override { return *parts_.attributes; }
    const NodeContent& content() const override { return *parts_.content; }
    // The shared objects themselves, for nodes made from this one.
    const NodeLocationPtr& sharedLocation() const { return parts_.location; }
    const NodeAttributesPtr& sharedAttributes() const { return parts_.attributes; }
    const NodeContentPtr& sharedContent() const { return parts_.content; }
    const Parts& parts() const { return parts_; }

    NodeType type() const override { return parts_.type; }
    std::optional<CloudService> belongsToCloudService() const override { return parts_.belongsToCloudService; }

    // The bookmarked form of the node's URL when the item is reachable at the first read; kept,
    // present or absent, for the node's life.
    std::optional<FileUrl> previewURL() const override;
    // The mount point of the volume holding the item at the first read (from the mount table);
    // absent when there is no URL, the item is gone or no mount holds it. Kept for the node's life.
    virtual std::optional<FileUrl> volumeURL() const;

    std::optional<archive::Bytes> exactFileHashData() const override { return parts_.content->exactFileHashData(); }
    // Stores into the content object (none clears the digest). Holders of a const node write
    // through sharedContent(), which is the same object.
    void setExactFileHashData(std::optional<archive::Bytes> data) override {
        parts_.content->setExactFileHashData(std::move(data));
    }
    // Whether the node's name may be taken from its URL's last component.
    virtual bool canTakeNameFromURL() const { return true; }

    virtual bool isEqual(const QNBaseNode& other) const { return this == &other; }
    virtual std::size_t hash() const;

    // Writes the base keys; a kind calls it first and then writes its own.
    Result<void> encode(archive::Encoder& encoder) const override;

protected:
    explicit QNBaseNode(Parts parts);
    // The base keys of an archived node; an error for a missing or mistyped required key or an
    // unknown "type".
    static Result<Parts> decodeParts(const archive::Decoder& decoder);

private:
    const Parts parts_;
    LazyNodeValue<std::optional<FileUrl>> previewURL_;
    LazyNodeValue<std::optional<FileUrl>> volumeURL_;
};

using QNBaseNodePtr = std::shared_ptr<const QNBaseNode>;

// Hash-container functors that follow the nodes' own equality.
struct QNBaseNodeHash {
    std::size_t operator()(const QNBaseNodePtr& node) const { return node ? node->hash() : 0; }
};
struct QNBaseNodeEqual {
    bool operator()(const QNBaseNodePtr& a, const QNBaseNodePtr& b) const {
        return a == b || (a && b && a->isEqual(*b));
    }
};

}  // namespace quorin
