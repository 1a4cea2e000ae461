/*
 * Answers which Photos library is current: a path selected in this process wins, else bookmark
 * bytes from the preferences are resolved anew on each call. The selection has a mutex in the
 * object, while the process-wide instance sits behind a static one of its own.
 */
#include "FileServices/Sources/AppAgents/PhotosLibraryLocation.h"

#include "platform/bookmarks/Bookmarks.h"

namespace quorin {

namespace {

// Bytes that do not decode and a record that does not resolve both become nullopt; the reason is
// not passed on.
std::optional<std::filesystem::path> resolvePhotosBookmark(std::span<const std::uint8_t> data) {
    auto record = bookmarks::BookmarkRecord::decode(data);
    if (!record) return std::nullopt;
    auto resolution = bookmarks::resolveBookmark(*record);
    if (!resolution) return std::nullopt;
    return resolution->path;
}

std::mutex& sharedPhotosLocationMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<PhotosLibraryLocation>& sharedPhotosLocation() {
    static std::shared_ptr<PhotosLibraryLocation> location;
    return location;
}

}  // namespace

// An empty resolver is replaced here, so pathOfCurrentPhotosLibrary can call resolveBookmark_
// without testing it.
PhotosLibraryLocation::PhotosLibraryLocation(std::shared_ptr<const ApplicationPreferences> preferences,
                                             MusicLibraryLocation::BookmarkResolver resolveBookmark)
    : preferences_(std::move(preferences)), resolveBookmark_(resolveBookmark ? std::move(resolveBookmark) : resolvePhotosBookmark) {}

std::shared_ptr<PhotosLibraryLocation> PhotosLibraryLocation::shared() {
    std::lock_guard lock(sharedPhotosLocationMutex());
    auto& location = sharedPhotosLocation();
    // Created under the lock, so two threads that come first get the same object. After
    // setShared(nullptr) the next call makes a fresh one without a selection.
    if (!location) location = std::make_shared<PhotosLibraryLocation>();
    return location;
}

void PhotosLibraryLocation::setShared(std::shared_ptr<PhotosLibraryLocation> location) {
    std::lock_guard lock(sharedPhotosLocationMutex());
    sharedPhotosLocation() = std::move(location);
}

std::optional<std::string> PhotosLibraryLocation::pathOfCurrentPhotosLibrary() const {
    {
        // Held just while selected_ is read; the bookmark is resolved after the block, without
        // blocking selectLibrary.
        std::lock_guard lock(mutex_);
        if (selected_) return selected_->string();
    }
    if (!preferences_) return std::nullopt;
    const auto value = preferences_->value(kPreferencesDomain, kLibraryBookmarkKey);
    if (!value) return std::nullopt;
    const auto data = value->as<defaults::Data>();
    if (!data) return std::nullopt;
    const auto path = resolveBookmark_(*data);
    if (!path) return std::nullopt;
    return path->string();
}

void PhotosLibraryLocation::selectLibrary(const std::filesystem::path& library) {
    std::lock_guard lock(mutex_);
    selected_ = library;
}

}  // namespace quorin
