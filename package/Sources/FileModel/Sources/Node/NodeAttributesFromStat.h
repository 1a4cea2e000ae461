#pragma once
// Node attributes from what one statx call said about an item. The walk states every entry once
// and hands its record over; nothing here states the item again.
//
// Linux mappings:
// - Only regular files, folders and symbolic links get attributes; FIFOs, sockets and devices get
//   none, so they never become nodes and are never opened. A symbolic link is described as itself.
// - Creation date: the birth time when the filesystem reports a real one (some report none, some
//   0), else the modification time.
// - Sizes: the exact size is the logical size; the disk size is the allocated blocks. A folder gets
//   0 for both: its size is the sum of its contents, which the folder accumulator fills in later,
//   and the folder's own blocks say only how many entries it ever held.
// - File resource identifier: the device and inode numbers, 8 bytes each, little-endian.
// - Type identifier: the type registry's, by name and kind ("public.folder" for a folder unless
//   its extension names a package type, "public.symlink" for a symbolic link).
// - Writable: the process may write the item and, when the folder it lies in is known, may remove
//   it from that folder (write and search permission on the folder and, for a sticky folder,
//   owning the item or the folder, or being root). Removing copies is what writability is asked
//   for; a file in a folder the user cannot change cannot be removed.
// - Exact modification and status-change times: nanoseconds since 1970, held at the ends of the
//   64-bit range for times past them (before 1678, after 2262), so they never wrap.
// - Hidden: the name starts with a dot. Application: not reported on Linux, so absent.

#include <filesystem>
#include <memory>
#include <optional>

#include "FileModel/Sources/Node/NodeAttributes.h"
#include "platform/fs/AccessRights.h"
#include "platform/fs/EntryStat.h"

namespace quorin {

namespace types {
class TypeRegistry;
}

// The vnode type of an entry kind; none for FIFOs, sockets, devices and unknown kinds.
std::optional<VNodeType> vnodeTypeFromEntryKind(fs::EntryKind kind);

// The attributes of an entry the walk stated; null for a FIFO, socket, device or unknown kind.
// `parentFolder` is the statx record of the folder the entry was listed in (null for a root or
// when the caller does not have it: writability then depends on the item alone).
std::shared_ptr<NodeAttributes> nodeAttributesFromEntryStat(const fs::EntryStat& stat, const std::filesystem::path& name,
                                                            const fs::EntryStat* parentFolder,
                                                            const fs::ProcessCredentials& credentials,
                                                            const types::TypeRegistry* registry = nullptr);
// The same as the fields to make them from, for a caller that places the attributes itself.
std::optional<NodeAttributes::Fields> nodeAttributeFieldsFromEntryStat(const fs::EntryStat& stat,
                                                                       const std::filesystem::path& name,
                                                                       const fs::EntryStat* parentFolder,
                                                                       const fs::ProcessCredentials& credentials,
                                                                       const types::TypeRegistry* registry = nullptr);

// Whether the process may remove an item from the folder it lies in.
bool folderAllowsRemoval(const fs::EntryStat& folder, const fs::EntryStat& item, const fs::ProcessCredentials& credentials);

// The attributes of an item not reached by a walk: one statx of the item (links not followed) and
// one of its folder. A null result for an item of another kind; an error when it cannot be stated.
Result<std::shared_ptr<NodeAttributes>> readNodeAttributes(const std::filesystem::path& path,
                                                           const fs::ProcessCredentials& credentials);

// The same, with the item's statx record, whose identity a reader of the item checks on opening.
struct StatedNodeAttributes {
    fs::EntryStat stat;
    std::shared_ptr<NodeAttributes> attributes;  // null for an item of another kind
};
Result<StatedNodeAttributes> readStatedNodeAttributes(const std::filesystem::path& path, const fs::ProcessCredentials& credentials);

}  // namespace quorin
