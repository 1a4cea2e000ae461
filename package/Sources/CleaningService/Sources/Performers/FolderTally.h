#pragma once
// What a folder holds, added up the way a scan adds up a folder it matched: every entry below it
// that is not a folder counts as one file with its bytes. Folders are opened by descriptor below
// the folder, never through a link, and a tree that holds another mount is refused (its content is
// not the folder's).

#include <cstdint>

#include "platform/fs/FileOps.h"

namespace quorin {

struct FolderTally {
    std::int64_t files = 0;
    std::int64_t bytes = 0;

    friend bool operator==(const FolderTally&, const FolderTally&) = default;
};

// The tally of the open folder `folderFd`.
Result<FolderTally> tallyFolder(const fs::FileOps& ops, int folderFd);

}  // namespace quorin
