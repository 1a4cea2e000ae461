#pragma once
// Where a found duplicate lives, for the monitor's analytics: in the user's Documents, Desktop or
// Download folder (as user-dirs.dirs names them: xdg::Directories), or elsewhere. A folder the
// user has none of, or one set to the home folder or the root, classifies nothing.
//
// A file is in a folder when the folder's path is a whole-component prefix of the file's path
// ("~/Documents" holds "~/Documents/a" but not "~/Documents2/a"); the first of Documents, Desktop
// and Download, in that order, that holds it gives its location.

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/xdg/Directories.h"

namespace quorin {

enum class AnalyticsNodeLocation : std::uint8_t { documents = 0, downloads = 1, desktop = 2, other = 3 };

// The folders the classification looks at, in the order it looks.
std::vector<std::pair<AnalyticsNodeLocation, std::filesystem::path>> analyticsLocationTable(const xdg::Directories& directories);

AnalyticsNodeLocation analyticsNodeLocation(const std::filesystem::path& path, const xdg::Directories& directories);
// With the process's folders (xdg::Directories::current()).
AnalyticsNodeLocation analyticsNodeLocation(const std::filesystem::path& path);

}  // namespace quorin
