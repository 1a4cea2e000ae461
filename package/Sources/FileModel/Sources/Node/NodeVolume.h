#pragma once
// The volume an item lies on, as nodes report it: the mount point (marked as a folder) of the mount
// that holds the item's path in the mount table as it is now. None when the item cannot be found
// (it is never followed through a symbolic link), the path is relative, the mount table cannot be
// read or no mount holds the path.

#include <filesystem>
#include <optional>

#include "base/Sources/FileUrl.h"
#include "platform/fs/SystemRoots.h"

namespace quorin {

std::optional<FileUrl> volumeURLOfItem(const std::filesystem::path& path,
                                       const fs::SystemRoots& roots = fs::SystemRoots::live());

}  // namespace quorin
