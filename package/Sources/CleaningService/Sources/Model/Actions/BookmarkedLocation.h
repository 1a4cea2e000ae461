#pragma once
// A place recorded in an action as bookmark data. The data is kept as it was read: a bookmark that
// does not resolve now (an unmounted volume) leaves the place unknown for now but is written back
// unchanged, so the record of where the file went is never lost by reading and saving it.

#include <filesystem>
#include <optional>
#include <string>

#include "base/Sources/FileUrl.h"
#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"

namespace quorin {

class BookmarkedLocation {
public:
    BookmarkedLocation() = default;
    // The bookmark of `url`; without one (it cannot be made) the place is kept only for this run.
    static BookmarkedLocation ofURL(const std::optional<FileUrl>& url);
    // Where a file was put, as the actions record it: the place's bookmarked form with the bookmark
    // that form was resolved from (one bookmark made, not one to resolve and another to store);
    // the place itself, as ofURL keeps it, when it cannot be bookmarked.
    static BookmarkedLocation recordedPlace(const FileUrl& place);
    static Result<BookmarkedLocation> decode(const archive::Decoder& decoder, const std::string& key);
    void encode(archive::Encoder& encoder, const std::string& key) const;

    // Where the bookmark resolves now; none when there is none or it does not resolve.
    const std::optional<FileUrl>& url() const { return url_; }
    const std::optional<archive::Bytes>& data() const { return data_; }
    // Where the place was when it was recorded, also when it does not resolve now (its entry is gone);
    // none without a place.
    std::optional<std::filesystem::path> recordedPath() const;

private:
    std::optional<FileUrl> url_;
    std::optional<archive::Bytes> data_;
};

}  // namespace quorin
