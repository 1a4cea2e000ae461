/*
 * Makes a new node from a stored one and leaves the stored one as it was: its parts are copied,
 * the location and attributes are replaced, and a node of the matching class is built from them.
 */
#include "CleaningService/Sources/Performers/ReturnedNode.h"

#include "CleaningService/Sources/Model/FileIdentity.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Node/QNFileNode.h"

namespace quorin {

namespace {

// Only the link count, the file ID and the two nanosecond times come from `stat`. Sizes, dates and
// flags stay as stored, so dateOfModification can differ from modificationTime.
NodeAttributesPtr attributesAt(const NodeAttributes& stored, const fs::EntryStat& stat) {
    NodeAttributes::Fields fields;
    fields.vnodeType = stored.vnodeType();
    fields.dateOfCreation = stored.dateOfCreation();
    fields.dateOfAccess = stored.dateOfAccess();
    fields.dateOfModification = stored.dateOfModification();
    fields.diskSize = stored.diskSize();
    fields.exactSize = stored.exactSize();
    fields.numberOfHardlinks = static_cast<std::int64_t>(stat.hardLinks);
    fields.fileResourceID = FileID{stat.identity.device, stat.identity.inode}.bytes();
    fields.hasBundle = stored.hasBundle();
    fields.isHidden = stored.isHidden();
    fields.UTIType = stored.UTIType();
    fields.wasReadable = stored.wasReadable();
    fields.wasWritable = stored.wasWritable();
    fields.wasExecutable = stored.wasExecutable();
    fields.isApplication = stored.isApplication();
    fields.modificationTime = fs::nanosecondsSinceEpoch(stat.modified);
    fields.statusChangeTime = fs::nanosecondsSinceEpoch(stat.changed);
    return std::make_shared<NodeAttributes>(fields);
}

}  // namespace

QNBaseNodePtr nodeAtReturnedPlace(const QNBaseNode& node, const FileUrl& place, const fs::EntryStat& stat) {
    const auto* file = dynamic_cast<const QNFileNode*>(&node);
    const auto* folder = dynamic_cast<const QNDirectoryNode*>(&node);
    if (!file && !folder) return nullptr;
    auto abbreviated = node.location().abbreviatedPathComponents();
    // Only the last component takes the new name: a list ending in "a.txt" ends in "a 2.txt" when
    // the place has that name. An empty list stays empty, since back() needs an element.
    if (!abbreviated.empty()) abbreviated.back() = place.path().filename().string();
    auto location = NodeLocation::make(node.scanLocation(), place, std::move(abbreviated));
    if (!location) return nullptr;
    QNBaseNode::Parts parts = node.parts();
    parts.location = std::move(location);
    parts.attributes = attributesAt(node.attributes(), stat);
    // A folder's media library info is handed over separately from the parts.
    if (folder) return std::make_shared<QNDirectoryNode>(std::move(parts), folder->mediaLibraryInfo());
    return std::make_shared<QNFileNode>(std::move(parts));
}

}  // namespace quorin
