#pragma once
// How a scan root's folder is opened as the base that files beneath it are opened from: O_PATH
// (no read access needed, nothing is read from it), retried on EINTR. OpenedRoots keeps such
// descriptors; ReadOnlyFile opens one for a single file when it has none kept.

#include <filesystem>

namespace quorin::fileio {

// The descriptor of `root`'s folder, for the caller to close; -1 with errno set when it cannot be
// opened.
int openRootFolder(const std::filesystem::path& root);

}  // namespace quorin::fileio
