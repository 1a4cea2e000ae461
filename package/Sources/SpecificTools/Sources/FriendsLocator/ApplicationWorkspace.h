#pragma once
// ApplicationWorkspace: where the desktop keeps the applications it knows, asked by bundle
// identifier. An application is installed when a desktop entry "applications/<bundle id>.desktop"
// is a regular file in the data home or in one of the system data folders (searched in that
// order, as the desktop does). Nothing is launched, read or version-checked.

#include <filesystem>
#include <optional>
#include <string_view>

namespace quorin {

class ApplicationWorkspace {
public:
    virtual ~ApplicationWorkspace() = default;
    // The desktop entry of the application, or none when it is not installed.
    virtual std::optional<std::filesystem::path> urlForApplication(std::string_view bundleIdentifier) const = 0;
};

// The desktop entries below the current XDG folders (xdg::Directories::current(), read per call).
class DesktopEntryWorkspace final : public ApplicationWorkspace {
public:
    std::optional<std::filesystem::path> urlForApplication(std::string_view bundleIdentifier) const override;
};

// The lookup DesktopEntryWorkspace does, for callers that need no replaceable workspace. An
// identifier that is empty or holds a "/" names no entry.
std::optional<std::filesystem::path> desktopEntryOfApplication(std::string_view bundleIdentifier);

}  // namespace quorin
