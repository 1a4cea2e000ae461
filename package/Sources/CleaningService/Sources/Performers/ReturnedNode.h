#pragma once
// The node of a copy that a put back brought back under another name or from another device: the
// stored node with the new place and the new device, inode and times, so the copy's record names
// the file that is there now.

#include "FileModel/Sources/Node/QNBaseNode.h"
#include "base/Sources/FileUrl.h"
#include "platform/fs/EntryStat.h"

namespace quorin {

// None for a node that is not a plain file or folder, or a place outside its scan location.
QNBaseNodePtr nodeAtReturnedPlace(const QNBaseNode& node, const FileUrl& place, const fs::EntryStat& stat);

}  // namespace quorin
