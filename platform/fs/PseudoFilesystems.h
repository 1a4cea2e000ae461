#pragma once
// Which filesystems hold no user files (proc, sysfs, cgroup, ...) and so are never entered by a walk.
// Asked only where a walk crosses onto another mount, and for each root.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs/EntryStat.h"
#include "platform/fs/SystemCalls.h"

namespace quorin::fs {

class PseudoFilesystems {
public:
    virtual ~PseudoFilesystems() = default;
    // `fd` is a descriptor of the folder (O_PATH is enough) and `stat` what statx said about it.
    virtual bool isPseudo(const SystemCalls& calls, int fd, const EntryStat& stat) const = 0;
};

// Decides by the filesystem's magic number (fstatfs f_type). It cannot tell devtmpfs from tmpfs,
// which share one: both count as real files here.
std::shared_ptr<const PseudoFilesystems> pseudoFilesystemsByMagic();

// Whether a filesystem type as the mount table names it ("proc", "sysfs", "devtmpfs", "cgroup2",
// ...) holds no user files.
bool isPseudoFilesystemType(std::string_view fsType);

// The type of the mount with a given id (statx's mount id, mountinfo's first field), or nothing
// when the mount is not known.
using MountTypeLookup = std::function<std::optional<std::string>(std::uint64_t mountId)>;

// Decides by the type of the mount the folder lies on, which tells devtmpfs from tmpfs. A folder
// whose mount the lookup does not know (mounted after the table was read, or no mount id from the
// kernel) is decided by its magic number. The lookup is called from several threads at once.
std::shared_ptr<const PseudoFilesystems> pseudoFilesystemsByMountType(MountTypeLookup typeOfMount);

}  // namespace quorin::fs
