/*
 * Picks out library folder nodes by run-time class first and node type second, so an object of
 * another class gives none instead of an error.
 */
#include "FileServices/Sources/ResultsStore/MediaLibraryNodeSubstitution.h"

#include "FileModel/Sources/Node/QNDirectoryNode.h"

namespace quorin {

archive::AllowedClasses mediaLibraryNodeRecordClasses() { return {QNDirectoryNode::kArchiveClassName}; }

std::optional<std::string> mediaLibraryNodeCheckValue(const archive::Codable& object) {
    const auto* node = dynamic_cast<const QNDirectoryNode*>(&object);
    if (!node || !node->type().isMediaLibrary()) return std::nullopt;
    return node->path();
}

}  // namespace quorin
