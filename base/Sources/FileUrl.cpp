/*
 * Implements a file location as shared, unchanging path text plus a folder mark, together with the
 * property record that copies have in common. Methods that derive a location build a new one with
 * a fresh record, so stored properties do not follow unless
 * filePathUrlWithCopyingCustomProperties() copies them. Path operations work on the text alone;
 * only the lstat-based methods, and tzFileURLWithPath when nothing else settles the folder mark,
 * ask the disk. Each access to a record takes its lock, and no method holds the locks of two
 * records at once.
 */
#include "base/Sources/FileUrl.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "base/Sources/SharedObjectLocks.h"
#include "base/Sources/SystemLog.h"

namespace quorin {

namespace {

// A path and folder mark without a property record. Keeping one shares the text and copies no path
// bytes; a null text is the empty path.
struct Location {
    std::shared_ptr<const std::string> text;
    bool isDirectory = false;
};

// Splits trailing slashes off into the folder mark; "/" (or "//") stays the root.
std::pair<std::string, bool> withoutTrailingSlashes(std::string text) {
    // "/a/b//" gives "/a/b" and true. The loop stops at one character, so "//" ends as "/" and the
    // root is never trimmed to nothing.
    bool trailing = false;
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
        trailing = true;
    }
    if (text == "/") trailing = true;
    return {std::move(text), trailing};
}

// A symbolic link to a folder is not a folder here, because lstat describes the link itself. Any
// failure counts as not found; `exists` may be null.
bool lstatDirectory(const std::string& path, bool* exists) {
    struct stat info {};
    const bool found = ::lstat(path.c_str(), &info) == 0;
    if (exists) *exists = found;
    return found && S_ISDIR(info.st_mode);
}

}  // namespace

struct FileUrl::Properties {
    // A scan makes a record for every file it finds, and a lock of its own would be a third of it;
    // no two records are ever locked together.
    std::mutex& lock() const { return sharedLockForObject(this); }
    // Without a value, no secure access URL has been set, and likewise no sizes have been cached.
    std::optional<Location> secureAccess;
    bool isBookmarked = false;
    std::optional<Sizes> sizes;
};

FileUrl::FileUrl() : properties_(std::make_shared<Properties>()) {}

FileUrl::FileUrl(const std::filesystem::path& path) : properties_(std::make_shared<Properties>()) {
    auto [text, isDirectory] = withoutTrailingSlashes(path.native());
    // An empty path leaves text_ null, and native() then answers with noText().
    if (!text.empty()) text_ = std::make_shared<const std::string>(std::move(text));
    isDirectoryPath_ = isDirectory;
}

FileUrl::FileUrl(const std::filesystem::path& path, bool isDirectory) : FileUrl(path) {
    // The text, not the components: trailing slashes are gone, so only "/" itself is the root.
    if (native() != "/") isDirectoryPath_ = isDirectory;
}

FileUrl FileUrl::fromNative(std::string text, bool isDirectory) {
    // The trailing slashes' mark gives way to the one asked for, as in the constructor from a path;
    // the constructor below still marks "/" as a folder.
    auto trimmed = withoutTrailingSlashes(std::move(text)).first;
    return FileUrl(trimmed.empty() ? Text() : std::make_shared<const std::string>(std::move(trimmed)), isDirectory);
}

FileUrl::FileUrl(Text text, bool isDirectory)
    : text_(std::move(text)), isDirectoryPath_(isDirectory), properties_(std::make_shared<Properties>()) {
    // As for a path given as text: "/" is always a folder.
    if (native() == "/") isDirectoryPath_ = true;
}

// native() returns a reference, so the empty path needs a string that outlives the call.
const std::string& FileUrl::noText() {
    static const std::string empty;
    return empty;
}

std::vector<std::string> FileUrl::pathComponents() const {
    std::vector<std::string> components;
    forEachPathComponent([&components](std::string_view component) { components.emplace_back(component); });
    return components;
}

// The root gives "/", the empty path gives "".
std::string FileUrl::lastPathComponent() const {
    auto components = pathComponents();
    return components.empty() ? std::string() : components.back();
}

std::string FileUrl::pathExtension() const {
    const auto name = lastPathComponent();
    const auto dot = name.rfind('.');
    // A dot at the start or the end of the name makes no extension: ".bashrc" and "name." have
    // none, while "a.tar.gz" has "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

FileUrl FileUrl::deletingPathExtension() const {
    const auto extension = pathExtension();
    if (extension.empty()) return FileUrl(text_, isDirectoryPath_);
    std::string text = native();
    // The extension is the very end of the text, since trailing slashes were split off when the
    // location was made. "/a/b.txt" has 8 characters, less 3 and 1 for the dot, which leaves
    // "/a/b".
    text.resize(text.size() - extension.size() - 1);
    return FileUrl(text, isDirectoryPath_);
}

FileUrl FileUrl::deletingLastPathComponent() const {
    const auto parent = std::filesystem::path(native()).parent_path();
    // A bare name has no parent in its text, so the current folder "." stands for it; the parent
    // of "/" is "/" again.
    return FileUrl(parent.empty() ? std::filesystem::path(".") : parent, true);
}

FileUrl FileUrl::appending(std::string_view component, bool isDirectory) const {
    // An empty location has no last character to look at below, and a slash put before the
    // component would make it absolute.
    if (empty()) return FileUrl(std::filesystem::path(std::string(component)), isDirectory);
    std::string text = native();
    if (text.back() != '/') text.push_back('/');
    text.append(component);
    // The flag decides the mark even if the component ends in a slash, except that "/" stays a
    // folder.
    return FileUrl(text, isDirectory);
}

// A link whose target is gone still counts as reachable, as the link itself exists.
bool FileUrl::isReachable() const {
    bool exists = false;
    lstatDirectory(native(), &exists);
    return exists;
}

bool FileUrl::isDirectory() const {
    return lstatDirectory(native(), nullptr);
}

FileUrl FileUrl::fileURLWithFixedTrailingSlash() const {
    // An item that is missing or cannot be read comes out without the folder mark, even if this
    // location had it.
    return FileUrl(text_, isDirectory());
}

std::string FileUrl::localizedNameWithExtension() const {
    const auto name = lastPathComponent();
    return name.empty() ? std::string("<unknown>") : name;
}

std::optional<FileUrl> FileUrl::storedSecureAccessURL() const {
    std::optional<Location> location;
    {
        // The lock covers only the copy and is released before the answer is built, because
        // setting the answer's own property below locks a second record.
        std::lock_guard lock(properties_->lock());
        location = properties_->secureAccess;
    }
    if (!location) return std::nullopt;
    // Stored as a location, not as a FileUrl, so a location that is its own secure access URL
    // holds no reference to itself. The answer is its own secure access URL in turn.
    FileUrl url(location->text, location->isDirectory);
    url.setStoredSecureAccessURL(url);
    return url;
}

// Const because it changes the shared record and not the location, so every copy sees the new
// value. Only the text and mark of `url` are kept; its own properties are not.
void FileUrl::setStoredSecureAccessURL(const std::optional<FileUrl>& url) const {
    std::lock_guard lock(properties_->lock());
    if (url) {
        properties_->secureAccess = Location{url->text_, url->isDirectoryPath_};
    } else {
        properties_->secureAccess.reset();
    }
}

bool FileUrl::storedIsBookmarked() const {
    std::lock_guard lock(properties_->lock());
    return properties_->isBookmarked;
}

void FileUrl::setStoredIsBookmarked(bool bookmarked) const {
    std::lock_guard lock(properties_->lock());
    properties_->isBookmarked = bookmarked;
}

std::optional<FileUrl::Sizes> FileUrl::cachedSizes() const {
    std::lock_guard lock(properties_->lock());
    return properties_->sizes;
}

void FileUrl::setCachedSizes(Sizes sizes) const {
    std::lock_guard lock(properties_->lock());
    properties_->sizes = sizes;
}

FileUrl FileUrl::filePathUrlWithCopyingCustomProperties() const {
    FileUrl copy(text_, isDirectoryPath_);
    // Only the source record is locked: nothing else can reach the copy's new record yet.
    std::lock_guard lock(properties_->lock());
    copy.properties_->secureAccess = properties_->secureAccess;
    copy.properties_->isBookmarked = properties_->isBookmarked;
    copy.properties_->sizes = properties_->sizes;
    return copy;
}

const FileUrl& FileUrl::realHome() {
    // A function-local static is initialised once even when several threads arrive together; a
    // later change of HOME has no effect.
    static const FileUrl home = [] {
        std::string directory;
        const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf may give -1 for no fixed limit, and then 16384 bytes are the start.
        std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        // ERANGE means the buffer was too small, so it doubles and the call is repeated. Any other
        // outcome ends the loop, and if no entry was found, HOME is tried next.
        while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
            buffer.resize(buffer.size() * 2);
        }
        if (found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') {
            directory = found->pw_dir;
        } else if (const char* environment = std::getenv("HOME"); environment != nullptr && *environment != '\0') {
            directory = environment;
        } else {
            systemLog("No home folder: the user database has no entry for uid %u and HOME is not set",
                      static_cast<unsigned>(::getuid()));
            std::abort();
        }
        return FileUrl(directory, true);
    }();
    return home;
}

FileUrl FileUrl::realDesktop() {
    return realHome().appending("Desktop", true);
}

FileUrl FileUrl::realDocuments() {
    return realHome().appending("Documents", true);
}

FileUrl FileUrl::realDownloads() {
    return realHome().appending("Downloads", true);
}

FileUrl FileUrl::tzFileURLWithPath(const std::filesystem::path& path, std::optional<bool> isDirectory,
                                   const FileUrl& relativeTo) {
    if (path.empty()) {
        systemLog("%s:%d", "FileUrl::tzFileURLWithPath", __LINE__);
        systemLog("Warning, path argument is empty string");
        return relativeTo;
    }
    std::filesystem::path full = path;
    if (path.is_relative() && !relativeTo.empty()) {
        // The base is rebuilt from its path, and a relative path with an empty base stays
        // relative.
        full = FileUrl(relativeTo.path()).appending(path.native()).native();
        // appending() trims the trailing slash, which is still needed as the folder mark. With
        // base "/a" and path "b/", the text goes from "/a/b" back to "/a/b/", and the result is
        // marked as a folder without a look at the disk.
        if (!path.native().empty() && path.native().back() == '/') full += "/";
    }
    FileUrl url(full);
    if (isDirectory) {
        // A given flag overrides the trailing slash, and the disk is not asked.
        return FileUrl(url.path(), *isDirectory);
    }
    if (url.isDirectoryPath_) return url;
    return url.fileURLWithFixedTrailingSlash();
}

FileUrl FileUrl::tzFileURLWithPathComponents(const std::vector<std::string>& components,
                                             std::optional<bool> isDirectory, const FileUrl& relativeTo) {
    std::string joined;
    for (const auto& component : components) {
        // No second slash after a component that ends in one: "/", "a" and "b" join to "/a/b". An
        // empty list joins to an empty path, so the base comes back and the flag is not used.
        if (!joined.empty() && joined.back() != '/') joined.push_back('/');
        joined += component;
    }
    return tzFileURLWithPath(joined, isDirectory, relativeTo);
}

}  // namespace quorin
