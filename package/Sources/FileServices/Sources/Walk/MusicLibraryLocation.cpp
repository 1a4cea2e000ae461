/*
 * Finds the music library folder and the media folder from stored preferences. Most lookups go
 * through resolvedBookmark, which reads a value from the application's domain and turns its
 * bookmark data into a path; the library lookup falls back to a default folder and then to the
 * iApps property list. Each step that finds nothing gives none instead of an error. The
 * process-wide instance sits in a slot guarded by a mutex, and the media folder is cached inside
 * the object.
 */
#include "FileServices/Sources/Walk/MusicLibraryLocation.h"

#include "FileModel/Sources/PropertyList/BoundedPropertyList.h"
#include "platform/bookmarks/Bookmarks.h"

namespace quorin {

namespace {

constexpr std::string_view kMediaFolderKey = "media-folder-bookmark";
constexpr std::string_view kIAppsFile = "Library/Preferences/com.apple.iApps.plist";
constexpr std::string_view kRecentDatabasePathsKey = "iTunesRecentDatabasePaths";

// Gives none both for data that does not decode as a record and for a record that does not
// resolve.
std::optional<std::filesystem::path> resolveOwnBookmark(std::span<const std::uint8_t> data) {
    auto record = bookmarks::BookmarkRecord::decode(data);
    if (!record) return std::nullopt;
    auto resolution = bookmarks::resolveBookmark(*record);
    if (!resolution) return std::nullopt;
    return resolution->path;
}

// The path without its last component, as text: "/a/b/c.xml" → "/a/b", "/a" → "/"; none for a
// path of one name.
std::optional<std::string> deletingLastPathComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Trailing slashes are already gone here: "/a/b//" has become "/a/b", its last slash is at
    // index 2, and the result is "/a".
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the slot itself, so callers must hold sharedMutex() for as long as they
// use it.
std::shared_ptr<const MusicLibraryLocation>& sharedSlot() {
    static std::shared_ptr<const MusicLibraryLocation> slot;
    return slot;
}

}  // namespace

// A second store for the same domain replaces the first; a null store is accepted and reads as
// having no values.
void StoredApplicationPreferences::setStore(std::string domain, std::shared_ptr<const defaults::UserDefaults> store) {
    std::lock_guard lock(mutex_);
    stores_.insert_or_assign(std::move(domain), std::move(store));
}

std::optional<defaults::PropertyValue> StoredApplicationPreferences::value(std::string_view domain, std::string_view key) const {
    std::shared_ptr<const defaults::UserDefaults> store;
    {
        // The lock covers only the map lookup. The copied pointer keeps the store alive for the
        // read below, even if setStore replaces it meanwhile.
        std::lock_guard lock(mutex_);
        auto found = stores_.find(domain);
        if (found == stores_.end()) return std::nullopt;
        store = found->second;
    }
    return store ? store->object(key) : std::nullopt;
}

// Fills the gaps once, because the lookups use the resolver and the bookmark function without a
// null check. Missing preferences are left missing, since that state makes the lookups answer
// none.
MusicLibraryLocation::MusicLibraryLocation(Environment environment) : environment_(std::move(environment)) {
    if (environment_.realHome.empty()) environment_.realHome = FileUrl::realHome().path();
    if (!environment_.resolver) environment_.resolver = TZURLResolver::shared();
    if (!environment_.resolveBookmark) environment_.resolveBookmark = resolveOwnBookmark;
}

std::shared_ptr<const MusicLibraryLocation> MusicLibraryLocation::shared() {
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<const MusicLibraryLocation>(Environment{});
    return slot;
}

// Passing null empties the slot, and the next shared() call then builds a default instance.
// Callers that already hold the earlier one keep it.
void MusicLibraryLocation::setShared(std::shared_ptr<const MusicLibraryLocation> location) {
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::move(location);
}

const std::set<std::string, std::less<>>& MusicLibraryLocation::mediaFolderNames() {
    static const std::set<std::string, std::less<>> names{"Media", "Media.localized", "iTunes Media"};
    return names;
}

std::string MusicLibraryLocation::bundleIdentifierOfApplication() const {
    return isAppleMusic() ? "com.apple.Music" : "com.apple.iTunes";
}

std::string MusicLibraryLocation::databaseLocationKey() const {
    return isAppleMusic() ? "library-bookmark" : "Database Location";
}

// A value of a type other than data counts as absent, just like a missing key or a bookmark that
// does not resolve.
std::optional<std::filesystem::path> MusicLibraryLocation::resolvedBookmark(std::string_view key) const {
    if (!environment_.preferences) return std::nullopt;
    const auto value = environment_.preferences->value(bundleIdentifierOfApplication(), key);
    if (!value) return std::nullopt;
    const auto data = value->as<defaults::Data>();
    if (!data) return std::nullopt;
    return environment_.resolveBookmark(*data);
}

std::optional<std::string> MusicLibraryLocation::pathOfCurrentITunesLibrary() const {
    if (auto modern = modernPathOfCurrentITunesLibrary()) return modern;
    return legacyPathOfCurrentITunesLibrary();
}

std::optional<std::string> MusicLibraryLocation::modernPathOfCurrentITunesLibrary() const {
    if (!environment_.preferences) return std::nullopt;
    // The path is normalised before its last name is cut: "/a/b/../c.db" becomes "/a/c.db" and
    // gives "/a", where a plain parent would be "/a/b/..".
    if (const auto libraryFile = resolvedBookmark(databaseLocationKey())) {
        // The bookmark names the library file; the library is its folder.
        const auto folder = libraryFile->lexically_normal().parent_path();
        return environment_.resolver->abbreviatedPath(folder.native(), true);
    }
    if (!isAppleMusic()) return std::nullopt;
    const FileUrl fallback(environment_.realHome / "Music" / "Music", true);
    // The default folder is an answer only when it can be reached; otherwise the caller goes on to
    // the legacy lookup.
    if (!fallback.isReachable()) return std::nullopt;
    return environment_.resolver->abbreviatedPath(fallback.native(), true);
}

std::optional<std::string> MusicLibraryLocation::legacyPathOfCurrentITunesLibrary() const {
    // The file read below does not come from the preferences object, yet without one this lookup
    // must answer none as well.
    if (!environment_.preferences) return std::nullopt;
    const auto file = environment_.realHome / std::filesystem::path(kIAppsFile);
    auto dictionary = readPropertyListFile(file);
    if (!dictionary || !dictionary->isObject()) return std::nullopt;
    const auto paths = (*dictionary)[kRecentDatabasePathsKey];
    if (!paths.isArray() || paths.size() == 0) return std::nullopt;
    const auto first = paths.at(0).stringValue();
    if (!first) return std::nullopt;
    return deletingLastPathComponent(*first);
}

std::optional<FileUrl> MusicLibraryLocation::urlOfMediaFolderLocation() const {
    if (!isAppleMusic()) return std::nullopt;
    // mediaFolder_ is written only inside this call, so the read after it needs no lock. The
    // iTunes case returns earlier and does not touch the flag.
    std::call_once(mediaFolderOnce_, [this] {
        if (const auto folder = resolvedBookmark(kMediaFolderKey)) mediaFolder_ = FileUrl(*folder, true);
    });
    return mediaFolder_;
}

}  // namespace quorin
