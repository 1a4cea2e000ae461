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

class MatchingNode;

std::optional<fileio::ExpectedIdentity> walkedIdentity(const NodeAttributes& attributes, const NodeLocation& location);

// The same for a node of a walk: opened beneath the root of the walk that found it (the first node
// of its parent chain), which must still be the folder the walk opened there. So a root renamed,
// replaced or re-pointed (a link) after the walk fails its files as changed, where opening it by
// its path again would read what now stands there. O(depth).
std::optional<fileio::ExpectedIdentity> walkedIdentity(const MatchingNode& node);

// The root a file at `location` is opened beneath: its scan location's path (empty without one).
std::filesystem::path scanRootOf(const NodeLocation& location);

}  // namespace quorin
