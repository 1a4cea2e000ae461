/*
 * Finds an application by looking for its desktop entry in the data home and then in the system
 * data folders. The workspace class only forwards to the free function, so both give the same
 * answer.
 */
#include "SpecificTools/Sources/FriendsLocator/ApplicationWorkspace.h"

#include <string>
#include <system_error>
#include <vector>

#include "platform/xdg/Directories.h"

namespace quorin {

std::optional<std::filesystem::path> DesktopEntryWorkspace::urlForApplication(std::string_view bundleIdentifier) const {
    return desktopEntryOfApplication(bundleIdentifier);
}

std::optional<std::filesystem::path> desktopEntryOfApplication(std::string_view bundleIdentifier) {
    // The identifier becomes a file name: it must not lead out of the applications folder.
    if (bundleIdentifier.empty() || bundleIdentifier.find('/') != std::string_view::npos || bundleIdentifier == "." ||
        bundleIdentifier == "..") {
        return std::nullopt;
    }
    const auto directories = xdg::Directories::current();
    std::vector<std::filesystem::path> folders{directories->dataHome()};
    folders.insert(folders.end(), directories->dataDirs().begin(), directories->dataDirs().end());
    // The suffix is appended as text; replacing the path's extension would cut off the
    // identifier's last dotted part.
    const std::string fileName = std::string(bundleIdentifier) + ".desktop";
    for (const auto& folder : folders) {
        const auto entry = folder / "applications" / fileName;
        // With an error code, a missing or unreadable folder counts as no match instead of
        // throwing, and the search moves on.
        std::error_code error;
        if (std::filesystem::is_regular_file(entry, error)) return entry;
    }
    return std::nullopt;
}

}  // namespace quorin
