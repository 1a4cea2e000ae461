#pragma once
// The pseudo filesystem test of a walk, answered from the mount table: the mount a folder lies on
// is found by statx's mount id, and its type decides. Mounts made after the table was read fall
// back to the filesystem's magic number.

#include <memory>

#include "platform/fs/MountTable.h"
#include "platform/fs/PseudoFilesystems.h"

namespace quorin::fs {

// Copies what it needs from `table`; the table may go away afterwards.
std::shared_ptr<const PseudoFilesystems> pseudoFilesystemsFromMountTable(const MountTable& table);

// From the live mount table, read now; by magic number alone when it cannot be read.
std::shared_ptr<const PseudoFilesystems> livePseudoFilesystems();

}  // namespace quorin::fs
