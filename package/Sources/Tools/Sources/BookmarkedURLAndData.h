#pragma once
// The bookmarked form of a location together with its bookmark data, in one call.

#include <optional>
#include <utility>

#include "base/Sources/TZBookmarkedURLTransformer.h"

namespace quorin {

struct BookmarkedURLAndData {
    FileUrl url;
    std::optional<TZBookmarkedURLTransformer::Data> data;  // when bookmark data was made
};

// None when the location has no bookmarked form (it is unreachable). The data is always asked for;
// `wantsURLData` is kept for callers that say what they want, and does not change the call.
std::optional<BookmarkedURLAndData> bookmarkedURLAndData(const FileUrl& url, bool wantsURLData = true);

}  // namespace quorin
