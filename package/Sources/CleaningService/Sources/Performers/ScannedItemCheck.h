#pragma once
// The checks made before a clean touches a copy: that the entry at its path is still the one the
// scan saw, and that the group keeps a copy that is still what the scan saw of it. A copy that
// fails either check is left as it is and the item fails with sourceURLIsInvalid (or
// sourceURLIsMissing when nothing stands at the path any more).
//
// A file is opened as ReadOnlyFile opens it (not followed, never blocking) and checked by fstat:
// regular, device, inode, size, modification and status-change time. A link is checked by its own
// stat; a folder by type, device and inode, and before a permanent removal also by a walk whose
// files total the size the scan saw.

#include "CleaningService/Sources/Model/CleaningItem.h"
#include "platform/fs/EntryStat.h"
#include "platform/fs/FileOps.h"

namespace quorin {

enum class ScannedItemCheckDepth { identity, beforePermanentRemoval };

// What stands at the copy's path now, when it is the scanned copy.
Result<fs::EntryStat> checkScannedItem(const fs::FileOps& ops, const CleaningItem& item,
                                       ScannedItemCheckDepth depth = ScannedItemCheckDepth::identity);
// One kept copy of the item's group exists and is the file the scan saw (its status-change time
// is not compared: linking to a kept copy changes it). A group that keeps no copy at all (every
// copy was selected) fails with a description that says so.
Result<void> checkKeptCopyExists(const fs::FileOps& ops, const CleaningItem& item);
// Whether a stat shows the scanned file: type, device, inode, size and modification time, and the
// status-change time when `withStatusChange`.
bool showsScannedFile(const fs::EntryStat& stat, VNodeType type, const FileIdentity& scanned, bool withStatusChange);

}  // namespace quorin
