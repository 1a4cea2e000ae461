/*
 * Makes a path absolute before handing it to the desktop's file manager; when that fails, the path
 * goes on as it was given.
 */
#include "DuplicatesMonitor/Sources/Actions/DesktopFileManagerRevealer.h"

#include "SpecificTools/Sources/Desktop/FileManagerItems.h"

namespace quorin {

void DesktopFileManagerRevealer::reveal(const std::filesystem::path& path, std::function<void(bool shown)> completion) {
    std::error_code error;
    auto absolute = path.is_absolute() ? path : std::filesystem::absolute(path, error);
    if (error) absolute = path;
    showItemInFileManager(absolute, std::move(completion));
}

}  // namespace quorin
