#pragma once
// The user's folders after the XDG base-directory rules: home, config, data, state and cache homes
// and the system data and config folders. Every file the application writes lives below one of them.
// Beside them, the user folders (Desktop, Documents, Download, ...) that "<config home>/user-dirs.dirs"
// names, read once when the provider is made.
//
// Guarantees:
// - A variable that is unset, empty or not an absolute path is ignored and the default below the
//   home folder is used ("~/.config", "~/.local/share", "~/.local/state", "~/.cache").
// - One process-wide provider, replaceable (`setCurrent`) so tests point every folder into a
//   temporary root and never touch the real home folder.
// - `current()` and `setCurrent()` are thread-safe; a value handed out never changes.
// - A user folder is known only when user-dirs.dirs names it with an absolute path or one below
//   "$HOME"; an entry that is missing, malformed, relative or names the home folder itself (the
//   way to switch a folder off) gives none. A file larger than kMaxUserDirsFileSize is ignored.
// Does not: create folders (see `createPrivateDirectories`), or follow the sandbox container.

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/Result.h"

namespace quorin::xdg {

enum class UserDirectory { desktop, download, templates, publicShare, documents, music, pictures, videos };
inline constexpr std::size_t kUserDirectoryCount = 8;

// The user folders a user-dirs.dirs text names, by UserDirectory, with "$HOME" standing for `home`.
// Lines are `XDG_<NAME>_DIR="<value>"` (blanks around the line and "#" comment lines allowed); a
// backslash in the value takes the next byte as it is. Names are bytes: nothing is decoded.
std::array<std::optional<std::filesystem::path>, kUserDirectoryCount> parseUserDirectories(std::string_view text,
                                                                                           const std::filesystem::path& home);

class Directories {
public:
    using Lookup = std::function<std::optional<std::string>(const char* name)>;
    static constexpr std::size_t kMaxUserDirsFileSize = 64 * 1024;

    // From the process environment ($HOME, else the user database).
    static Directories fromEnvironment();
    // From a home folder and a variable lookup (the rules above applied to them).
    static Directories fromLookup(std::filesystem::path home, const Lookup& lookup);
    // Every folder inside `root`: root/home, root/home/.config, …, root/usr/share, root/etc/xdg.
    static Directories underRoot(const std::filesystem::path& root);

    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& configHome() const { return configHome_; }
    const std::filesystem::path& dataHome() const { return dataHome_; }
    const std::filesystem::path& stateHome() const { return stateHome_; }
    const std::filesystem::path& cacheHome() const { return cacheHome_; }
    // $XDG_DATA_DIRS (default /usr/local/share, /usr/share), most important first.
    const std::vector<std::filesystem::path>& dataDirs() const { return dataDirs_; }
    // $XDG_CONFIG_DIRS (default /etc/xdg), most important first.
    const std::vector<std::filesystem::path>& configDirs() const { return configDirs_; }
    // The user folder of that kind; none when user-dirs.dirs does not name one.
    const std::optional<std::filesystem::path>& userDirectory(UserDirectory kind) const {
        return userDirectories_[static_cast<std::size_t>(kind)];
    }

    // The provider of the process: the environment's folders unless replaced.
    static std::shared_ptr<const Directories> current();
    static void setCurrent(Directories directories);

private:
    Directories() = default;

    std::filesystem::path home_;
    std::filesystem::path configHome_;
    std::filesystem::path dataHome_;
    std::filesystem::path stateHome_;
    std::filesystem::path cacheHome_;
    std::vector<std::filesystem::path> dataDirs_;
    std::vector<std::filesystem::path> configDirs_;
    std::array<std::optional<std::filesystem::path>, kUserDirectoryCount> userDirectories_;
};

// Creates a folder and its missing parents with mode 0700 (existing folders are left as they are).
// Fails when a component exists and is not a folder.
Result<void> createPrivateDirectories(const std::filesystem::path& folder);

}  // namespace quorin::xdg
