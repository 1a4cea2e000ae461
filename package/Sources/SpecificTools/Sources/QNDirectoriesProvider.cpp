/*
 * Works out the application's data and cache folder paths once, at construction, so later changes
 * to the XDG homes do not move them; makeContentDirectories then creates the folders on request.
 */
#include "SpecificTools/Sources/QNDirectoriesProvider.h"

#include "SpecificTools/Sources/Globals.h"
#include "platform/xdg/Directories.h"

namespace quorin {

StandardDirectoriesProvider::StandardDirectoriesProvider() {
    const auto directories = xdg::Directories::current();
    persistentContent_ = directories->dataHome() / Globals::baseIdentifier();
    cachedContent_ = directories->cacheHome() / Globals::baseIdentifier();
}

Result<void> StandardDirectoriesProvider::makeContentDirectories() const {
    // A failure here returns at once, before the cache folder is tried.
    if (auto made = xdg::createPrivateDirectories(persistentContent_); !made.ok()) return made;
    return xdg::createPrivateDirectories(cachedContent_);
}

}  // namespace quorin
