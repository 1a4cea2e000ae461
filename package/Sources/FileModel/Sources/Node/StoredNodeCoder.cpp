#include "FileModel/Sources/Node/StoredNodeCoder.h"

#include "FileModel/Sources/CoreData/QNDuplicate.h"

namespace quorin {

Result<std::shared_ptr<QNBaseNode>> unarchiveNode(const archive::Bytes& data, const archive::DecodeOptions& options) {
    if (data.empty()) return std::shared_ptr<QNBaseNode>();
    if (options.allowedClasses != QNBaseNode::nodeClassNames()) {
        auto withNodeClasses = options;
        withNodeClasses.allowedClasses = QNBaseNode::nodeClassNames();
        return unarchiveNode(data, withNodeClasses);
    }
    auto node = archive::unarchiveAs<QNBaseNode>(data, options);
    if (!node) return node.error();
    // Node decoders make mutable objects; the archive layer hands every object out as const.
    return std::const_pointer_cast<QNBaseNode>(std::move(*node));
}

Result<archive::Bytes> archiveNode(const QNBaseNode& node, const archive::EncodeOptions& options) {
    // The archive keeps the root only for the length of this call: a non-owning pointer serves.
    const archive::CodablePtr root(std::shared_ptr<const void>(), &node);
    return archive::archive(root, options);
}

DuplicateNodeCoder storedNodeCoder() {
    DuplicateNodeCoder coder;
    coder.decode = [](const QNDuplicate& duplicate) { return unarchiveNode(duplicate.nodeData()); };
    coder.encode = [](const QNDuplicate&, const QNBaseNode& node) { return archiveNode(node); };
    // Decoding reads the bytes alone: facts need no stamp.
    coder.countingFacts.make = &NodeCountingFacts::of;
    // The plain coder reads nothing of the context.
    coder.detachedEncoder = [](objectstore::ManagedObjectContext&) -> DetachedNodeEncoder {
        return [](const QNBaseNode& node) -> std::optional<objectstore::Bytes> {
            auto bytes = archiveNode(node);
            if (!bytes) return std::nullopt;
            return std::move(*bytes);
        };
    };
    return coder;
}

void registerStoredNodeCoder() {
    if (!duplicateNodeCoder().decode) setDuplicateNodeCoder(storedNodeCoder());
}

}  // namespace quorin
