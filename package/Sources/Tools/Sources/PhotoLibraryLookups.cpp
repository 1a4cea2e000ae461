/*
 * Compares a path with the system library's location; that location is none, so the path is not
 * examined.
 */
#include "Tools/Sources/PhotoLibraryLookups.h"

namespace quorin {

std::optional<std::filesystem::path> PhotoLibraryLookups::systemLibraryURL() {
    return std::nullopt;
}

bool PhotoLibraryLookups::itemAtUrlIsSystemPhotosLibrary(const std::filesystem::path& url) {
    const auto system = systemLibraryURL();
    return system.has_value() && *system == url;
}

}  // namespace quorin
