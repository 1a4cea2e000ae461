#pragma once
// The identity the walk saw for an item, as a file reopened later must match it: device and inode
// from the file resource identifier (8 bytes each, little-endian), the exact size, the exact
// modification and status change times, and the scan location's path as the root the file is
// opened beneath. None when the attributes carry no identifier of that form.

#include <optional>

#include "FileModel/Sources/Node/NodeAttributes.h"
#include "FileModel/Sources/Node/NodeLocation.h"
#include "platform/fileio/ReadOnlyFile.h"

namespace quorin {

std::optional<fileio::ExpectedIdentity> walkedIdentity(const NodeAttributes& attributes, const NodeLocation& location);

// The root a file at `location` is opened beneath: its scan location's path (empty without one).
std::filesystem::path scanRootOf(const NodeLocation& location);

}  // namespace quorin
