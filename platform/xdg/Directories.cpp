#include "platform/xdg/Directories.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "platform/error/EscapedText.h"

namespace quorin::xdg {

namespace {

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
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr) {
        return result->pw_dir;
    }
    return "/";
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

Directories Directories::fromLookup(std::filesystem::path home, const Lookup& lookup) {
    Directories d;
    d.home_ = std::move(home);
    d.configHome_ = absoluteVariable(lookup, "XDG_CONFIG_HOME").value_or(d.home_ / ".config");
    d.dataHome_ = absoluteVariable(lookup, "XDG_DATA_HOME").value_or(d.home_ / ".local" / "share");
    d.stateHome_ = absoluteVariable(lookup, "XDG_STATE_HOME").value_or(d.home_ / ".local" / "state");
    d.cacheHome_ = absoluteVariable(lookup, "XDG_CACHE_HOME").value_or(d.home_ / ".cache");
    d.dataDirs_ = absoluteList(lookup, "XDG_DATA_DIRS");
    if (d.dataDirs_.empty()) {
        d.dataDirs_ = {"/usr/local/share", "/usr/share"};
    }
    d.configDirs_ = absoluteList(lookup, "XDG_CONFIG_DIRS");
    if (d.configDirs_.empty()) {
        d.configDirs_ = {"/etc/xdg"};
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
    auto d = fromLookup(root / "home", [](const char*) { return std::nullopt; });
    d.dataDirs_ = {root / "usr" / "share"};
    d.configDirs_ = {root / "etc" / "xdg"};
    return d;
}

std::shared_ptr<const Directories> Directories::current() {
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
        const int error = errno;
        struct stat info {};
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
