#pragma once
// FileUrl: a file location as bytes (names need not be UTF-8) with a folder mark, and temporary
// properties that travel with the location object. The path is kept as one string: a
// std::filesystem::path would also keep a list of its components, which costs more than the text
// for every node of a scan, and more the deeper the file. The string never changes once made, so
// copies share it: the stages of a scan that hold a URL read once (a digest request, its table
// entries) then cost no copy of a path that may be thousands of bytes long.
//
// Paths are kept as given except that trailing slashes become the folder mark: "/a/b/" is the path
// "/a/b" marked as a folder; "/" stays "/". Nothing is resolved or made canonical.
//
// Copies share one property record (secure access URL, bookmarked flag, cached sizes) under a lock,
// so every copy of a location sees what any copy set; filePathUrlWithCopyingCustomProperties() gives
// a copy with a record of its own. Equality compares the path bytes and the folder mark only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorin {

// The keys under which the temporary properties travel (also the resource keys for the sizes).
inline constexpr const char* QNURLSecureAccessURLKey = "com.tervex.tools.url-secure-access-url";
inline constexpr const char* QNURLIsBookmarkedKey = "com.tervex.tools.url-is-bookmarked";
inline constexpr const char* QNURLDiskSizeKey = "com.tervex.tools.url-disk-size";
inline constexpr const char* QNURLExactSizeKey = "com.tervex.tools.url-exact-size";

class FileUrl {
public:
    struct Sizes {
        std::int64_t diskSize = 0;   // allocated bytes
        std::int64_t exactSize = 0;  // logical bytes
        friend bool operator==(const Sizes&, const Sizes&) = default;
    };

    FileUrl();  // the empty location
    // Folder mark from a trailing "/".
    explicit FileUrl(const std::filesystem::path& path);
    FileUrl(const std::filesystem::path& path, bool isDirectory);
    // The location FileUrl(std::filesystem::path(text), isDirectory) gives, made from the path's
    // bytes without a std::filesystem::path, which would split the text into components first.
    static FileUrl fromNative(std::string text, bool isDirectory);

    bool empty() const { return native().empty(); }
    std::filesystem::path path() const { return native(); }
    // The path's bytes, without making a std::filesystem::path of them.
    const std::string& native() const { return text_ ? *text_ : noText(); }
    const char* c_str() const { return native().c_str(); }
    bool hasDirectoryPath() const { return isDirectoryPath_; }
    bool isAbsolute() const { return !empty() && native().front() == '/'; }

    // "/" first for an absolute path, then the names; never a trailing "/" component.
    std::vector<std::string> pathComponents() const;
    // The same components handed to `each` as views of the text, nothing copied.
    template <typename Each>
    void forEachPathComponent(Each&& each) const {
        const std::string_view text = native();
        std::size_t i = 0;
        if (!text.empty() && text.front() == '/') {
            each(std::string_view("/"));
            while (i < text.size() && text[i] == '/') ++i;
        }
        while (i < text.size()) {
            const auto end = text.find('/', i);
            const auto stop = end == std::string_view::npos ? text.size() : end;
            if (stop > i) each(text.substr(i, stop - i));
            i = stop;
            while (i < text.size() && text[i] == '/') ++i;
        }
    }
    std::string lastPathComponent() const;
    std::string pathExtension() const;  // "" when the last name has none (".bashrc" has none)
    FileUrl deletingPathExtension() const;
    FileUrl deletingLastPathComponent() const;
    FileUrl appending(std::string_view component, bool isDirectory = false) const;

    // --- The file system (lstat: a symbolic link is never followed).
    bool isReachable() const;
    bool isDirectory() const;  // false when it cannot be read
    // A new location (own properties) whose folder mark comes from the item on disk.
    FileUrl fileURLWithFixedTrailingSlash() const;
    // The name to show, extension included: the last path component, or "<unknown>".
    std::string localizedNameWithExtension() const;

    // --- Temporary properties, shared by copies.
    std::optional<FileUrl> storedSecureAccessURL() const;
    void setStoredSecureAccessURL(const std::optional<FileUrl>& url) const;
    bool storedIsBookmarked() const;
    void setStoredIsBookmarked(bool bookmarked) const;
    std::optional<Sizes> cachedSizes() const;
    void setCachedSizes(Sizes sizes) const;
    FileUrl filePathUrlWithCopyingCustomProperties() const;

    // --- Security-scoped access and bookmarks (go to the shared TZURLsAccessController).
    // The stored secure access URL; else this location when it is bookmarked; else none.
    std::optional<FileUrl> secureAccessURL() const;
    void setSecureAccessURL(const std::optional<FileUrl>& url) const { setStoredSecureAccessURL(url); }
    bool isBookmarked() const { return storedIsBookmarked(); }
    bool beginAccessingSecurityScopedResource(std::string_view propose = kUndefinedPropose) const;
    void endAccessingSecurityScopedResource(std::string_view propose = kUndefinedPropose) const;
    // Runs the block between a begin and an end; not at all when access cannot begin.
    template <typename Block>
    bool accessSecurityScopedResource(std::string_view propose, Block&& block) const {
        if (!beginAccessingSecurityScopedResource(propose)) return false;
        std::forward<Block>(block)();
        endAccessingSecurityScopedResource(propose);
        return true;
    }
    std::optional<FileUrl> bookmarkedURL() const;
    static constexpr std::string_view kUndefinedPropose = "undefined propose";

    // --- Sizes.
    // Folder sizes by a walk of everything below (hidden items included) that follows no symbolic
    // link and stays on the folder's filesystem; unreadable items are skipped and the walk goes on.
    Sizes calculateDirectorySize() const;
    // Linux has no metadata index that knows folder sizes: the same walk.
    Sizes fetchDirectorySize() const { return calculateDirectorySize(); }

    // --- Home and locations made from paths.
    // The user's home from the user database; $HOME when the database has no entry; the process
    // stops only when neither exists. Computed once.
    static const FileUrl& realHome();
    static FileUrl realDesktop();
    static FileUrl realDocuments();
    static FileUrl realDownloads();
    // The path against a base: an absolute path as it is, a relative one below the base. The
    // folder mark is the flag when given, else a trailing "/", else the item on disk. An empty path
    // logs a warning and gives the base itself.
    static FileUrl tzFileURLWithPath(const std::filesystem::path& path, std::optional<bool> isDirectory,
                                     const FileUrl& relativeTo);
    static FileUrl tzFileURLWithPathComponents(const std::vector<std::string>& components,
                                               std::optional<bool> isDirectory, const FileUrl& relativeTo);

    friend bool operator==(const FileUrl& a, const FileUrl& b) {
        return a.isDirectoryPath_ == b.isDirectoryPath_ && (a.text_ == b.text_ || a.native() == b.native());
    }

private:
    struct Properties;
    using Text = std::shared_ptr<const std::string>;

    // A location with the given (shared) text and folder mark and a property record of its own.
    FileUrl(Text text, bool isDirectory);
    static const std::string& noText();

    Text text_;  // none: the empty path
    bool isDirectoryPath_ = false;
    std::shared_ptr<Properties> properties_;
};

}  // namespace quorin

template <>
struct std::hash<quorin::FileUrl> {
    std::size_t operator()(const quorin::FileUrl& url) const noexcept {
        return std::hash<std::string>()(url.native()) ^ static_cast<std::size_t>(url.hasDirectoryPath());
    }
};
