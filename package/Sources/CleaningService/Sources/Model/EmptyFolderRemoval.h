#pragma once
// Removes a folder a clean left empty, and nothing else: a folder that holds anything but a
// ".DS_Store" file (hidden entries count) stays. The removal itself is one non-recursive rmdir, so an
// entry that appears after the folder was found empty makes it fail (ENOTEMPTY) and the folder and
// that entry stay. Links are not followed: a folder below the scan location is reached beneath the
// location without following any link (fs::FileOps::openFolderBeneath), and the folder itself is
// opened below its parent without following a link in its place; the location itself, emptied, is
// reached through its parent by path, as the scan resolved it. Every call goes through the FileOps
// given (fault-injecting in tests).

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/error/Result.h"
#include "platform/fs/EntryStat.h"
#include "platform/fs/FileOps.h"

namespace quorin {

enum class EmptyFolderRemoval { removed, notEmpty, gone };

struct FolderRemoval {
    EmptyFolderRemoval outcome = EmptyFolderRemoval::gone;
    // The removed folder as it was just before (its mode and owner); none when it stayed.
    std::optional<fs::EntryStat> folder;
};

// `folder` lies in the scan location `location` or is the location itself (else EXDEV).
// `afterEmptinessCheck` runs between the check and the removal with the folder as it was found
// (a clean records it there; tests change the folder).
Result<FolderRemoval> removeFolderIfEmpty(const fs::FileOps& ops, const std::filesystem::path& location,
                                          const std::filesystem::path& folder,
                                          const std::function<void(const fs::EntryStat&)>& afterEmptinessCheck = {});

}  // namespace quorin
