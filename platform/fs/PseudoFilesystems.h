#pragma once
// Which filesystems hold no user files (proc, sysfs, cgroup, ...) and so are never entered by a walk.
// Asked only where a walk crosses onto another mount, and for each root.

#include <memory>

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

}  // namespace quorin::fs
