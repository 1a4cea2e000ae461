#include "base/Sources/TZBookmarkedURLTransformer.h"

#include "base/Sources/SystemLog.h"
#include "base/Sources/TZURLsAccessController.h"
#include "platform/bookmarks/Bookmarks.h"

namespace quorin {

namespace {

TZURLsAccessController& controller() {
    return TZURLsAccessController::defaultURLsAccessController();
}

}  // namespace

std::optional<TZBookmarkedURLTransformer::Data> TZBookmarkedURLTransformer::dataFromURL(const FileUrl& url,
                                                                                        bool shouldMakeSecurityScope) {
    if (!controller().isBookmarkingEnabled()) return std::nullopt;
    constexpr std::string_view kPropose = "getting bookmark data";
    std::optional<FileUrl> accessed;
    if (shouldMakeSecurityScope) {
        const auto target = url.secureAccessURL().value_or(url);
        if (target.beginAccessingSecurityScopedResource(kPropose)) accessed = target;
    }
    auto record = bookmarks::createBookmark(url.path());
    if (accessed) accessed->endAccessingSecurityScopedResource(kPropose);
    if (!record) {
        systemLog("Did fail to bookmark url %s with error %s", url.path().c_str(), describe(record.error()).c_str());
        return std::nullopt;
    }
    return record->encode();
}

std::optional<FileUrl> TZBookmarkedURLTransformer::URLFromData(std::span<const std::uint8_t> data, bool allowsStale) {
    if (data.empty()) return std::nullopt;
    auto record = bookmarks::BookmarkRecord::decode(data);
    if (!record) return std::nullopt;
    auto resolution = bookmarks::resolveBookmark(*record);
    if (!resolution) return std::nullopt;
    FileUrl url(resolution->path, FileUrl(resolution->path).isDirectory());
    if (!resolution->isStale || allowsStale) {
        url.setStoredIsBookmarked(true);
        url.setStoredSecureAccessURL(url);
        return url;
    }
    return bookmarkedURLForURL(url);
}

std::optional<FileUrl> TZBookmarkedURLTransformer::recordedURLFromData(std::span<const std::uint8_t> data) {
    auto record = bookmarks::BookmarkRecord::decode(data);
    if (!record || record->path.empty()) return std::nullopt;
    return FileUrl(record->path, true);
}

std::optional<FileUrl> TZBookmarkedURLTransformer::bookmarkedURLForURL(const FileUrl& url, Data* data) {
    if (!controller().isBookmarkingEnabled()) return std::nullopt;
    if (url.isBookmarked()) {
        if (data) *data = dataFromURL(url, false).value_or(Data());
        return url;
    }
    constexpr std::string_view kPropose = "bookmarking";
    const auto target = url.secureAccessURL().value_or(url);
    const bool began = target.beginAccessingSecurityScopedResource(kPropose);
    std::optional<FileUrl> bookmarked;
    if (url.isReachable()) {
        if (auto fresh = dataFromURL(url, false)) {
            bookmarked = URLFromData(*fresh, true);
            if (bookmarked && data) *data = std::move(*fresh);
        }
    }
    if (began) target.endAccessingSecurityScopedResource(kPropose);
    return bookmarked;
}

}  // namespace quorin
