#pragma once
// Turns locations into bookmark data and back. Bookmark data is the encoded bookmark record of the
// bookmarks layer. A location resolved from bookmark data is marked bookmarked and is its own
// secure access URL; a stale bookmark still resolves (to a location made from fresh data) unless
// the location is gone.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/Sources/FileUrl.h"

namespace quorin {

class TZBookmarkedURLTransformer {
public:
    using Data = std::vector<std::uint8_t>;

    // Value-transformer forms: location → data, data → location.
    std::optional<Data> transformedValue(const FileUrl& url) const { return dataFromURL(url); }
    std::optional<FileUrl> reverseTransformedValue(std::span<const std::uint8_t> data) const { return URLFromData(data); }

    static std::optional<Data> dataFromURL(const FileUrl& url, bool shouldMakeSecurityScope = true);
    static std::optional<FileUrl> URLFromData(std::span<const std::uint8_t> data, bool allowsStale = false);
    // Bookmark data that records only the location's path (no file, no volume): for a location
    // that cannot be bookmarked now (its disk unplugged), so that it is still remembered as itself.
    // It resolves once something is at that path again.
    static Data pathOnlyDataFromURL(const FileUrl& url);
    // The location as the data recorded it, not resolved (it may be unmounted or gone, and is not
    // marked bookmarked); none for data that is no bookmark.
    static std::optional<FileUrl> recordedURLFromData(std::span<const std::uint8_t> data);
    // A bookmarked form of the location (resolved from fresh data; the data when asked), or the
    // location itself when it is bookmarked already; none for an unreachable location.
    static std::optional<FileUrl> bookmarkedURLForURL(const FileUrl& url, Data* data = nullptr);
};

}  // namespace quorin
