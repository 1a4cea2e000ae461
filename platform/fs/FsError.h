#pragma once
// Errors of the directory lister and the tree walk: domain "Fs.DirectoryLister", the path in
// Error::kFilePathKey and the failed call's errno as the underlying POSIX error.

#include <filesystem>
#include <string>

#include "platform/error/Error.h"

namespace quorin::fs {

inline constexpr const char* kDirectoryListerErrorDomain = "Fs.DirectoryLister";

enum class ListerErrorCode : int {
    openRootFailed = 1,   // the root could not be opened or stated
    openFolderFailed = 2, // a folder could not be opened (unreadable, gone, replaced by a link)
    readFolderFailed = 3, // reading the folder's entries failed part way
    statFailed = 4,       // an entry could not be stated for a reason other than being gone
    folderReplaced = 5,   // the folder opened is not the one that was listed
    pseudoFilesystemRoot = 6, // the root lies on a filesystem that holds no user files (proc, sysfs, ...)
};

Error listerError(ListerErrorCode code, const std::filesystem::path& path, int errnoValue);

}  // namespace quorin::fs
