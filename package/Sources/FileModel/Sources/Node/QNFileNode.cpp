/*
 * Rebuilds a file node from the base keys alone, passing decodeParts errors on unchanged.
 */
#include "FileModel/Sources/Node/QNFileNode.h"

namespace quorin {

Result<std::shared_ptr<QNFileNode>> QNFileNode::decode(archive::Decoder& decoder) {
    auto parts = decodeParts(decoder);
    if (!parts) return parts.error();
    return std::make_shared<QNFileNode>(std::move(*parts));
}

}  // namespace quorin
