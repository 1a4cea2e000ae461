/*
 * Keeps a place in two forms, the URL usable now and the bookmark data that is stored. Places made
 * in this run start from a URL and derive the data; decoded ones start from the data and try to
 * resolve it.
 */
#include "CleaningService/Sources/Model/Actions/BookmarkedLocation.h"

#include "base/Sources/TZBookmarkedURLTransformer.h"

namespace quorin {

// The resolved URL wins, so a place that has moved gives its present path; the path stored in the
// data is the fallback.
std::optional<std::filesystem::path> BookmarkedLocation::recordedPath() const {
    if (url_) return url_->path();
    if (!data_) return std::nullopt;
    const auto recorded = TZBookmarkedURLTransformer::recordedURLFromData(*data_);
    if (!recorded) return std::nullopt;
    return recorded->path();
}

BookmarkedLocation BookmarkedLocation::ofURL(const std::optional<FileUrl>& url) {
    BookmarkedLocation location;
    location.url_ = url;
    if (url) location.data_ = TZBookmarkedURLTransformer::dataFromURL(*url);
    return location;
}

BookmarkedLocation BookmarkedLocation::recordedPlace(const FileUrl& place) {
    TZBookmarkedURLTransformer::Data data;
    auto bookmarked = TZBookmarkedURLTransformer::bookmarkedURLForURL(place, &data);
    // A bookmarked form without data could not be stored, so ofURL makes another attempt from the
    // best URL at hand.
    if (!bookmarked || data.empty()) return ofURL(bookmarked.value_or(place));
    BookmarkedLocation location;
    location.url_ = std::move(bookmarked);
    location.data_ = std::move(data);
    return location;
}

Result<BookmarkedLocation> BookmarkedLocation::decode(const archive::Decoder& decoder, const std::string& key) {
    auto data = decoder.decodeData(key);
    if (!data.ok()) return data.error();
    BookmarkedLocation location;
    location.data_ = *data;
    // Failing to resolve is no decoding error: only the URL stays empty.
    if (location.data_) location.url_ = TZBookmarkedURLTransformer::URLFromData(*location.data_);
    return location;
}

void BookmarkedLocation::encode(archive::Encoder& encoder, const std::string& key) const {
    if (data_) encoder.encodeData(key, *data_);
}

}  // namespace quorin
