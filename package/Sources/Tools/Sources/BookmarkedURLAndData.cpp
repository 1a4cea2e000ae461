/*
 * Asks the bookmark transformer for a location's bookmarked form and passes empty bookmark data on
 * as none, so data that is present holds at least one byte.
 */
#include "Tools/Sources/BookmarkedURLAndData.h"

namespace quorin {

std::optional<BookmarkedURLAndData> bookmarkedURLAndData(const FileUrl& url, bool /*wantsURLData*/) {
    TZBookmarkedURLTransformer::Data data;
    auto bookmarked = TZBookmarkedURLTransformer::bookmarkedURLForURL(url, &data);
    if (!bookmarked) return std::nullopt;
    BookmarkedURLAndData result{*bookmarked, std::nullopt};
    if (!data.empty()) result.data = std::move(data);
    return result;
}

}  // namespace quorin
