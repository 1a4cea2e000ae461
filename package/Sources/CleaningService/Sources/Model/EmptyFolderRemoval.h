#pragma once
// Removes a folder a clean left empty, and nothing else: a folder that holds anything but a
// ".DS_Store" file (hidden entries count) stays. The removal itself is one non-recursive rmdir, so an
// entry that appears after the folder was found empty makes it fail (ENOTEMPTY) and the folder and
// that entry stay. Links are not followed: the folder is opened below its parent without following
// a link in its place. Every call goes through the FileOps given (fault-injecting in tests).

#include <filesystem>
#include <functional>

#include "platform/error/Result.h"
#include "platform/fs/FileOps.h"

namespace quorin {

enum class EmptyFolderRemoval { removed, notEmpty, gone };

// `afterEmptinessCheck` runs between the check and the removal (tests use it to change the folder).
Result<EmptyFolderRemoval> removeFolderIfEmpty(const fs::FileOps& ops, const std::filesystem::path& folder,
                                               const std::function<void()>& afterEmptinessCheck = {});

}  // namespace quorin
