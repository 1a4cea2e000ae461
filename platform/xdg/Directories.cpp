/*
 * Works out the base folders for configuration, data, state and cache from environment variables,
 * with fallbacks under the home folder, and reads the user's named folders from user-dirs.dirs.
 * fromLookup does this both for the real environment and for a tree under a given root, depending
 * on the lookup function handed in. The first current() call fills a mutex-guarded slot unless
 * setCurrent() has done so already. createPrivateDirectories stands apart and creates a path
 * folder by folder.
 */
#include "platform/xdg/Directories.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "platform/error/EscapedText.h"

namespace quorin::xdg {

namespace {

// Unset, empty and relative values all give none, so the caller's value_or() picks the default:
// "conf" is ignored, "/conf" is kept.
std::optional<std::filesystem::path> absoluteVariable(const Directories::Lookup& lookup, const char* name) {
    auto value = lookup(name);
    if (!value || value->empty() || (*value)[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(*value);
}

// The absolute entries of a colon-separated list; relative ones are ignored like a relative variable.
std::vector<std::filesystem::path> absoluteList(const Directories::Lookup& lookup, const char* name) {
    std::vector<std::filesystem::path> folders;
    if (auto list = lookup(name); list && !list->empty()) {
        std::stringstream stream(*list);
        std::string item;
        // The list "/a::b:/c" yields /a and /c, in that order.
        while (std::getline(stream, item, ':')) {
            if (!item.empty() && item[0] == '/') {
                folders.emplace_back(item);
            }
        }
    }
    return folders;
}

std::filesystem::path homeFromEnvironment() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    struct passwd entry {};
    struct passwd* result = nullptr;
    // The entry's strings live in this buffer, so pw_dir is copied into the returned path before
    // the buffer goes. A null result with return value 0 means the user has no entry, and the root
    // folder is then the last resort.
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr) {
        return result->pw_dir;
    }
    return "/";
}

// The keys of user-dirs.dirs, by UserDirectory.
constexpr std::array<std::string_view, kUserDirectoryCount> kUserDirectoryKeys = {
    "XDG_DESKTOP_DIR", "XDG_DOWNLOAD_DIR", "XDG_TEMPLATES_DIR", "XDG_PUBLICSHARE_DIR",
    "XDG_DOCUMENTS_DIR", "XDG_MUSIC_DIR",    "XDG_PICTURES_DIR",  "XDG_VIDEOS_DIR",
};

std::string_view trimmed(std::string_view text) {
    // Carriage return counts as blank, so lines ending in CR LF parse like the others.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The bytes between the quotes of `"..."`, escapes taken; none without both quotes or with
// anything after the closing one.
std::optional<std::string> quotedValue(std::string_view text) {
    if (text.size() < 2 || text.front() != '"') return std::nullopt;
    std::string value;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            // A backslash takes the next byte as it is, so "a\"b" gives a"b. One at the very end
            // has no byte to take and voids the value.
            if (++i == text.size()) return std::nullopt;
            value.push_back(text[i]);
        } else if (c == '"') {
            if (i + 1 != text.size()) return std::nullopt;
            return value;
        } else {
            value.push_back(c);
        }
    }
    return std::nullopt;
}

// "$HOME" followed by nothing or "/..." is the home folder; anything else must be absolute.
std::optional<std::filesystem::path> userDirectoryPath(const std::string& value, const std::filesystem::path& home) {
    constexpr std::string_view kHome = "$HOME";
    std::filesystem::path path;
    if (value.compare(0, kHome.size(), kHome) == 0 && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
        path = home;
        // Appended as text, since /= would let the absolute "/Music" replace the home folder. With
        // home /home/u, "$HOME/Music" becomes /home/u/Music.
        path += value.substr(kHome.size());
    } else if (!value.empty() && value[0] == '/') {
        path = value;
    } else {
        return std::nullopt;
    }
    path = path.lexically_normal();
    auto homePath = home.lexically_normal();
    // "/home/u/" and "/home/u" are one folder.
    if (!path.has_filename()) path = path.parent_path();
    if (!homePath.has_filename()) homePath = homePath.parent_path();
    // A folder equal to home counts as not set: "$HOME/" becomes "/home/u/", loses its slash above
    // and matches.
    if (path == homePath) return std::nullopt;
    return path;
}

// The file's bytes; none when it is missing, not a regular file or larger than the cap. Opened
// without blocking, so a FIFO in its place cannot hang the provider.
std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::size_t cap) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= cap) {
        // One byte more than the cap: a file that grew past it after fstat() fills the extra byte
        // and is refused instead of being returned cut short.
        std::string read(cap + 1, '\0');
        std::size_t size = 0;
        while (size < read.size()) {
            const ssize_t n = ::read(fd, read.data() + size, read.size() - size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            size += static_cast<std::size_t>(n);
        }
        if (size <= cap) {
            read.resize(size);
            bytes = std::move(read);
        }
    }
    ::close(fd);
    return bytes;
}

std::mutex& currentLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const Directories>& currentSlot() {
    static std::shared_ptr<const Directories> slot;
    return slot;
}

}  // namespace

std::array<std::optional<std::filesystem::path>, kUserDirectoryCount> parseUserDirectories(std::string_view text,
                                                                                           const std::filesystem::path& home) {
    std::array<std::optional<std::filesystem::path>, kUserDirectoryCount> folders;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // Moves past the newline, or to the end when the last line has none. This comes before any
        // continue, or a skipped line would be read forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        for (std::size_t i = 0; i < kUserDirectoryKeys.size(); ++i) {
            if (key != kUserDirectoryKeys[i]) continue;
            // A later line that is malformed or names the home folder resets the entry to none;
            // the earlier value is not kept.
            const auto value = quotedValue(trimmed(line.substr(equals + 1)));
            // A later line for the same key wins, as it does when the file is read by a shell.
            folders[i] = value ? userDirectoryPath(*value, home) : std::nullopt;
        }
    }
    return folders;
}

Directories Directories::fromLookup(std::filesystem::path home, const Lookup& lookup) {
    Directories d;
    d.home_ = std::move(home);
    d.configHome_ = absoluteVariable(lookup, "XDG_CONFIG_HOME").value_or(d.home_ / ".config");
    d.dataHome_ = absoluteVariable(lookup, "XDG_DATA_HOME").value_or(d.home_ / ".local" / "share");
    d.stateHome_ = absoluteVariable(lookup, "XDG_STATE_HOME").value_or(d.home_ / ".local" / "state");
    d.cacheHome_ = absoluteVariable(lookup, "XDG_CACHE_HOME").value_or(d.home_ / ".cache");
    d.dataDirs_ = absoluteList(lookup, "XDG_DATA_DIRS");
    // Also reached when the variable held only relative entries.
    if (d.dataDirs_.empty()) {
        d.dataDirs_ = {"/usr/local/share", "/usr/share"};
    }
    d.configDirs_ = absoluteList(lookup, "XDG_CONFIG_DIRS");
    if (d.configDirs_.empty()) {
        d.configDirs_ = {"/etc/xdg"};
    }
    // Needs configHome_ and home_ to be set already, as the file is found through the first and
    // "$HOME" is replaced by the second.
    if (auto text = readSmallFile(d.configHome_ / "user-dirs.dirs", kMaxUserDirsFileSize)) {
        d.userDirectories_ = parseUserDirectories(*text, d.home_);
    }
    return d;
}

Directories Directories::fromEnvironment() {
    return fromLookup(homeFromEnvironment(), [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
}

Directories Directories::underRoot(const std::filesystem::path& root) {
    // The lookup finds nothing, so no variable of the real environment gets in; root /t gives
    // /t/home/.config. The two system lists are replaced afterwards because fromLookup fills them
    // with the host's /usr and /etc folders.
    auto d = fromLookup(root / "home", [](const char*) { return std::nullopt; });
    d.dataDirs_ = {root / "usr" / "share"};
    d.configDirs_ = {root / "etc" / "xdg"};
    return d;
}

std::shared_ptr<const Directories> Directories::current() {
    // Held while the environment is read, so two first callers cannot both build the object. What
    // is returned is const and shared: a caller that took it before setCurrent() keeps the old
    // folders.
    std::lock_guard guard(currentLock());
    auto& slot = currentSlot();
    if (!slot) {
        slot = std::make_shared<const Directories>(fromEnvironment());
    }
    return slot;
}

void Directories::setCurrent(Directories directories) {
    std::lock_guard guard(currentLock());
    currentSlot() = std::make_shared<const Directories>(std::move(directories));
}

// Folders that already exist keep their mode; those made here are requested with 0700. On failure
// the parents created so far remain.
Result<void> createPrivateDirectories(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& component : folder) {
        partial /= component;
        if (component.empty() || component == "/") {
            continue;
        }
        if (::mkdir(partial.c_str(), 0700) == 0) {
            continue;
        }
        // Saved at once, since the stat() below may overwrite errno.
        const int error = errno;
        struct stat info {};
        // stat() follows symbolic links, so a link to a folder is accepted, as is a folder another
        // process has just made. Anything else in the way is reported as ENOTDIR.
        if (error == EEXIST && ::stat(partial.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            continue;
        }
        auto failure = posixError(error == EEXIST ? ENOTDIR : error, "create folder " + escapePath(partial));
        failure.setInfo(Error::kFilePathKey, partial);
        return failure;
    }
    return {};
}

}  // namespace quorin::xdg
