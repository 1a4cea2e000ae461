#pragma once
// The checks made before a clean touches a copy: that the entry at its path is still the one the
// scan saw, and that the group keeps a copy that is still what the scan saw of it. A copy that
// fails either check is left as it is and the item fails with sourceURLIsInvalid (or
// sourceURLIsMissing when nothing stands at the path any more).
//
// Every copy is reached through its folder opened beneath its scan location (CopyFolder.h): a path
// that now leads through a link or out of the location is no copy the scan saw. A file is opened
// in that folder as a reader opens it (not followed, never blocking) and checked by fstat:
// regular, device, inode, size, modification and status-change time. A link is checked by its own
// stat. A folder by type, device and inode, and by its files (FolderTally.h): their bytes must
// total what the scan recorded of the folder, and a kept folder must hold as many files as the
// copy, so a kept folder emptied or changed since the scan is no kept copy.

#include <optional>

#include "CleaningService/Sources/Model/CleaningItem.h"
#include "CleaningService/Sources/Performers/FolderTally.h"
#include "platform/fs/EntryStat.h"
#include "platform/fs/FileOps.h"

namespace quorin {

struct ScannedEntry {
    fs::EntryStat stat;
    // A folder's files, as counted for the check.
    std::optional<FolderTally> tally;
    // The folder holding the copy, as opened for the check: what an action takes the copy from.
    fs::Descriptor folder;
};

// What stands at the copy's path now, when it is the scanned copy.
Result<ScannedEntry> checkScannedItem(const fs::FileOps& ops, const CleaningItem& item);
// One kept copy of the item's group exists, is what the scan saw (its status-change time is not
// compared: linking to a kept copy changes it) and is not the copy's own entry (`copy` as
// `checkScannedItem` found it); a kept folder also holds the files of the copy's tally. A group
// that keeps no copy at all (every copy was selected) fails with a description that says so.
Result<void> checkKeptCopyExists(const fs::FileOps& ops, const CleaningItem& item, const ScannedEntry& copy);
// What stands at a kept copy's path now, reached beneath its scan location, with its folder.
struct KeptEntry {
    fs::EntryStat stat;
    fs::Descriptor folder;
};
Result<KeptEntry> statKeptCopy(const fs::FileOps& ops, const KeptCopy& kept);
// Whether a failure to reach an entry says it is not there (no such name, or a part of its path is
// no folder), as against one that leaves it unknown (no access, an I/O error, a link on the way).
bool isGone(const Error& error);
// Whether a stat shows the scanned file: type, device, inode, size and modification time, and the
// status-change time when `withStatusChange`.
bool showsScannedFile(const fs::EntryStat& stat, VNodeType type, const FileIdentity& scanned, bool withStatusChange);

}  // namespace quorin
