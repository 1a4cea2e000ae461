#pragma once
// One place the user asked to scan, remembered by its bookmark data so that later sessions can
// reopen it, with the abbreviated path shown to the user ("~" for the home folder). Archived as
// "QNScanLocation" with "abbreviatedPath", "urlData" (nil when absent) and "pathComponents".
//
// Equality and hash: two locations are equal when their abbreviated paths are equal and, when both
// have a URL, their URLs are equal too; the hash is the abbreviated path's, so it agrees with
// equality and locations work as keys of hash containers. A location decoded from bookmark data
// that no longer resolves has no URL and still compares by its abbreviated path.
//
// Immutable once made; may be shared between threads.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Sources/FileUrl.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class ScanLocation final : public archive::Codable {
public:
    using Components = std::vector<std::string>;
    static constexpr const char* kArchiveClassName = "QNScanLocation";
    static constexpr const char* kAbbreviatedPathKey = "abbreviatedPath";
    static constexpr const char* kURLDataKey = "urlData";
    static constexpr const char* kPathComponentsKey = "pathComponents";

    // The base of relative paths is the bookmarked URL's components, lexically normalised.
    ScanLocation(FileUrl bookmarkedURL, std::optional<archive::Bytes> urlData, std::string abbreviatedPath);
    // Bookmarks the URL; none when it cannot be bookmarked (unreachable) or no bookmark data was made.
    static std::shared_ptr<const ScanLocation> make(const FileUrl& url, std::string abbreviatedPath);

    // The URL obtained through the bookmark; none when the bookmark did not resolve.
    const std::optional<FileUrl>& url() const { return url_; }
    const std::optional<archive::Bytes>& urlData() const { return urlData_; }
    const std::string& abbreviatedPath() const { return abbreviatedPath_; }
    // The lexically normalised path of the URL; empty without a URL.
    const std::string& path() const { return path_; }
    // "/" first for an absolute location, one name per folder, never a trailing "/".
    const Components& pathComponents() const { return pathComponents_; }

    // The components of `url` below this location ([] for the location itself); none for a URL
    // outside it. Whole components are compared, after lexical normalisation of the URL's path, so
    // "/a/bc" is not inside "/a/b" and "/a/b/../c" is not inside it either.
    std::optional<Components> relativePathComponentsForURL(const FileUrl& url) const;
    // Those components joined by "/" (no leading "/"); "" for the location itself.
    std::optional<std::string> relativePathForURL(const FileUrl& url) const;

    std::size_t hash() const;
    friend bool operator==(const ScanLocation& a, const ScanLocation& b);

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    // Fails without "abbreviatedPath" or "urlData", or with anything but a list of texts in
    // "pathComponents". The bookmark is followed only when it was made for the stored path (the
    // stored components, else the abbreviated path with "~" expanded): to that path, or after a
    // remount to the same path inside the same volume; a bookmark made for another path leaves
    // the location without a URL (unavailable). The components are those of the URL the bookmark
    // resolves to; without one, the stored components when they are absolute and normal, else
    // (none stored) the abbreviated path's with "~" expanded; a location with no absolute base
    // fails (decodedScanLocationBase).
    static Result<std::shared_ptr<ScanLocation>> decode(archive::Decoder& decoder);

private:
    ScanLocation(std::optional<FileUrl> url, std::optional<archive::Bytes> urlData, std::string abbreviatedPath,
                 Components pathComponents);

    std::optional<FileUrl> url_;
    std::optional<archive::Bytes> urlData_;
    std::string abbreviatedPath_;
    std::string path_;
    Components pathComponents_;
};

using ScanLocationPtr = std::shared_ptr<const ScanLocation>;

}  // namespace quorin

template <>
struct std::hash<quorin::ScanLocation> {
    std::size_t operator()(const quorin::ScanLocation& location) const noexcept { return location.hash(); }
};
