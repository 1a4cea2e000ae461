/*
 * Converts between locations and encoded bookmark records. Making data and making a bookmarked
 * location both give nothing while the shared access controller has bookmarking disabled, and both
 * can hold access to the location's secure access URL while the bookmark is made. Resolving a
 * record gives a marked location; a stale one is bookmarked anew unless the caller accepts it as
 * it is. The path-only and recorded forms work on the record alone and do not ask the controller.
 */
#include "base/Sources/TZBookmarkedURLTransformer.h"

#include "base/Sources/SystemLog.h"
#include "base/Sources/TZURLsAccessController.h"
#include "platform/bookmarks/Bookmarks.h"

namespace quorin {

namespace {

TZURLsAccessController& controller() {
    return TZURLsAccessController::defaultURLsAccessController();
}

std::optional<bookmarks::NewBookmark> loggedBookmark(const FileUrl& url) {
    auto made = bookmarks::makeBookmark(url.path());
    if (!made) {
        systemLog("Did fail to bookmark url %s with error %s", url.path().c_str(), describe(made.error()).c_str());
        return std::nullopt;
    }
    return std::move(*made);
}

// The location a bookmark resolves to, marked as resolved from it.
FileUrl resolvedURL(const std::filesystem::path& path, bool isDirectory) {
    FileUrl url(path, isDirectory);
    url.setStoredIsBookmarked(true);
    url.setStoredSecureAccessURL(url);
    return url;
}

}  // namespace

std::optional<TZBookmarkedURLTransformer::Data> TZBookmarkedURLTransformer::dataFromURL(const FileUrl& url,
                                                                                        bool shouldMakeSecurityScope) {
    if (!controller().isBookmarkingEnabled()) return std::nullopt;
    constexpr std::string_view kPropose = "getting bookmark data";
    std::optional<FileUrl> accessed;
    if (shouldMakeSecurityScope) {
        const auto target = url.secureAccessURL().value_or(url);
        // Remembered only when access began, so that the end call below stays paired with it. A
        // refused begin does not stop the attempt to bookmark.
        if (target.beginAccessingSecurityScopedResource(kPropose)) accessed = target;
    }
    auto made = loggedBookmark(url);
    if (accessed) accessed->endAccessingSecurityScopedResource(kPropose);
    if (!made) return std::nullopt;
    return made->record.encode();
}

std::optional<FileUrl> TZBookmarkedURLTransformer::URLFromData(std::span<const std::uint8_t> data, bool allowsStale) {
    if (data.empty()) return std::nullopt;
    auto record = bookmarks::BookmarkRecord::decode(data);
    if (!record) return std::nullopt;
    auto resolution = bookmarks::resolveBookmark(*record);
    if (!resolution) return std::nullopt;
    const bool isDirectory = FileUrl(resolution->path).isDirectory();
    // A stale record that is not accepted goes through bookmarkedURLForURL, so the result is none
    // when bookmarking is disabled or the resolved path is unreachable.
    if (!resolution->isStale || allowsStale) return resolvedURL(resolution->path, isDirectory);
    return bookmarkedURLForURL(FileUrl(resolution->path, isDirectory));
}

TZBookmarkedURLTransformer::Data TZBookmarkedURLTransformer::pathOnlyDataFromURL(const FileUrl& url) {
    // Normalising keeps a trailing slash, which the loop then removes: "/a/b/../c/" becomes
    // "/a/c/" and then "/a/c". The size test leaves the root "/" intact.
    std::string path = url.path().lexically_normal().native();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    bookmarks::BookmarkRecord record;
    record.path = path;
    record.pathInVolume = path;
    return record.encode();
}

std::optional<FileUrl> TZBookmarkedURLTransformer::recordedURLFromData(std::span<const std::uint8_t> data) {
    auto record = bookmarks::BookmarkRecord::decode(data);
    if (!record || record->path.empty()) return std::nullopt;
    return FileUrl(record->path, true);
}

std::optional<FileUrl> TZBookmarkedURLTransformer::bookmarkedURLForURL(const FileUrl& url, Data* data) {
    if (!controller().isBookmarkingEnabled()) return std::nullopt;
    if (url.isBookmarked()) {
        // A failure to make the data leaves *data empty, yet the location is still returned.
        if (data) *data = dataFromURL(url, false).value_or(Data());
        return url;
    }
    constexpr std::string_view kPropose = "bookmarking";
    const auto target = url.secureAccessURL().value_or(url);
    const bool began = target.beginAccessingSecurityScopedResource(kPropose);
    // Stays empty when the location is unreachable or bookmarking fails, and *data is then left
    // untouched, so callers must check the result before using the data.
    std::optional<FileUrl> bookmarked;
    if (url.isReachable()) {
        // The fresh bookmark's entry was just seen at its recorded path, so its data resolves
        // there: the location is made from that look, without decoding the data and looking at
        // the entry twice more (a clean bookmarks every copy it moves).
        if (auto fresh = loggedBookmark(url)) {
            bookmarked = resolvedURL(fresh->record.path, fresh->isDirectory);
            if (data) *data = fresh->record.encode();
        }
    }
    if (began) target.endAccessingSecurityScopedResource(kPropose);
    return bookmarked;
}

}  // namespace quorin
