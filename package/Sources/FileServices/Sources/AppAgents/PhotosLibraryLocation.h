#pragma once
// Where the Photos application's current library lives: the library last selected through the
// application's open command in this process, else the Photos application's stored choice,
// ApplicationPreferences domain "com.apple.Photos", key "IPXDefaultLibraryURLBookmark" (bookmark
// data, resolved as our own bookmark records without user interaction or mounting). There is no
// Photos application on this system, so there are no preferences by default and, until a library
// is selected, no current library. No sandbox container prefix is abbreviated on Linux.
//
// Thread-safe.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "FileServices/Sources/Walk/MusicLibraryLocation.h"

namespace quorin {

class PhotosLibraryLocation final {
public:
    static constexpr const char* kPreferencesDomain = "com.apple.Photos";
    static constexpr const char* kLibraryBookmarkKey = "IPXDefaultLibraryURLBookmark";

    explicit PhotosLibraryLocation(std::shared_ptr<const ApplicationPreferences> preferences = nullptr,
                                   MusicLibraryLocation::BookmarkResolver resolveBookmark = nullptr);

    // The process-wide location (no preferences unless set).
    static std::shared_ptr<PhotosLibraryLocation> shared();
    static void setShared(std::shared_ptr<PhotosLibraryLocation> location);

    std::optional<std::string> pathOfCurrentPhotosLibrary() const;
    void selectLibrary(const std::filesystem::path& library);

private:
    const std::shared_ptr<const ApplicationPreferences> preferences_;
    MusicLibraryLocation::BookmarkResolver resolveBookmark_;
    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> selected_;
};

}  // namespace quorin
