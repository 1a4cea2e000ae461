#pragma once
// Where the Music application (iTunes before it) keeps its library and its media folder, read from
// that application's preferences and from the shared iApps preferences file, never by asking the
// application itself.
//
// Linux mapping: there is no Music application here, so its preferences come through the
// ApplicationPreferences interface. Without preferences (the default) every lookup answers none;
// with preferences configured (a copy of the application's values, or a test), the lookups follow
// the application's rules, including the "~/Music/Music" fallback of the Music application when
// its bookmark does not resolve. Bookmark data is resolved as our own bookmark records, without
// user interaction and without mounting anything. There is no sandbox container on Linux, so no
// container prefix is abbreviated.
//
// Threads: every lookup may run on any thread. The media folder is read once per object (the first
// call decides, absence included) and never refreshed; the library path is read on every call.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "FileServices/Sources/Matching/CurrentMusicLibrary.h"
#include "Tools/Sources/TZURLResolver.h"
#include "base/Sources/FileUrl.h"
#include "platform/defaults/PropertyValue.h"
#include "platform/defaults/UserDefaults.h"

namespace quorin {

// The preferences of another application, addressed by that application's identifier as domain.
class ApplicationPreferences {
public:
    virtual ~ApplicationPreferences() = default;
    virtual std::optional<defaults::PropertyValue> value(std::string_view domain, std::string_view key) const = 0;
};

// Preferences kept in defaults stores, one store per application domain.
class StoredApplicationPreferences final : public ApplicationPreferences {
public:
    void setStore(std::string domain, std::shared_ptr<const defaults::UserDefaults> store);
    std::optional<defaults::PropertyValue> value(std::string_view domain, std::string_view key) const override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const defaults::UserDefaults>, std::less<>> stores_;
};

class MusicLibraryLocation final : public CurrentMusicLibrary {
public:
    using BookmarkResolver = std::function<std::optional<std::filesystem::path>(std::span<const std::uint8_t>)>;

    struct Environment {
        // None: no Music application on this system, and every lookup answers none.
        std::shared_ptr<const ApplicationPreferences> preferences;
        // The Music application (true) or iTunes (false) owns the library; it picks the domain
        // and keys read.
        bool isAppleMusic = true;
        // The user's home from the user database (FileUrl::realHome() when empty).
        std::filesystem::path realHome;
        // Abbreviates paths against the home folder (the shared resolver when null).
        std::shared_ptr<const TZURLResolver> resolver;
        // Bookmark data to a path (our bookmark records when null).
        BookmarkResolver resolveBookmark;
    };

    explicit MusicLibraryLocation(Environment environment);

    // The process-wide lookups: those given to setShared(), else ones without preferences.
    static std::shared_ptr<const MusicLibraryLocation> shared();
    static void setShared(std::shared_ptr<const MusicLibraryLocation> location);

    // "Media", "Media.localized", "iTunes Media".
    static const std::set<std::string, std::less<>>& mediaFolderNames();

    bool isAppleMusic() const { return environment_.isAppleMusic; }
    // "com.apple.Music" or "com.apple.iTunes": also the preferences domain read.
    std::string bundleIdentifierOfApplication() const;
    // "library-bookmark" or "Database Location".
    std::string databaseLocationKey() const;

    // The library folder, abbreviated ("~/Music/Music/") when it comes from the bookmark; the
    // modern answer, else the legacy one.
    std::optional<std::string> pathOfCurrentITunesLibrary() const override;
    std::optional<std::string> modernPathOfCurrentITunesLibrary() const;
    // From the iApps file in the home folder: the first recent database path without its file
    // name, as stored.
    std::optional<std::string> legacyPathOfCurrentITunesLibrary() const;
    // The Music application's media folder; none for iTunes or when it cannot be resolved.
    std::optional<FileUrl> urlOfMediaFolderLocation() const;

private:
    std::optional<std::filesystem::path> resolvedBookmark(std::string_view key) const;

    Environment environment_;
    mutable std::once_flag mediaFolderOnce_;
    mutable std::optional<FileUrl> mediaFolder_;
};

}  // namespace quorin
