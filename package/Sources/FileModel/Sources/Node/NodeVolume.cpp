/*
 * Answers from the live system on every call by checking the path and then reading the mount table
 * again, which is why QNBaseNode::volumeURL keeps the result.
 */
#include "FileModel/Sources/Node/NodeVolume.h"

#include <sys/stat.h>

#include "platform/fs/MountTable.h"

namespace quorin {

std::optional<FileUrl> volumeURLOfItem(const std::filesystem::path& path, const fs::SystemRoots& roots) {
    struct stat status {};
    // lstat also succeeds on a dangling symbolic link, so such a link still gets a volume.
    if (!path.is_absolute() || ::lstat(path.c_str(), &status) != 0) return std::nullopt;
    auto mounts = fs::MountTable::read(roots);
    if (!mounts) return std::nullopt;
    const fs::MountEntry* mount = mounts->mountContaining(path);
    if (!mount) return std::nullopt;
    return FileUrl(mount->mountPoint, true);
}

}  // namespace quorin
