/*
 * Makes scan locations either from a live URL, by bookmarking it, or from an archive, by checking
 * the stored bookmark against the stored path before resolving it. Both ways end in the private
 * constructor, which derives the path text from the URL, while the components serve as the base
 * for relative paths. Only the abbreviated path, the bookmark data and the components are
 * archived; the URL and path are worked out again on decoding.
 */
#include "FileModel/Sources/Preferences/ScanLocation.h"

#include <functional>

#include "FileModel/Sources/Archiving/DecodedLocationChecks.h"
#include "FileModel/Sources/Archiving/PathNormalization.h"
#include "FileModel/Sources/Archiving/StringArrayCoding.h"
#include "Tools/Sources/BookmarkedURLAndData.h"
#include "Tools/Sources/Coding.h"
#include "Tools/Sources/TZURLResolver.h"
#include "base/Sources/SystemLog.h"
#include "platform/error/EscapedText.h"

namespace quorin {

// The URL is copied into the optional, not moved, because the same argument list also reads its
// native path and the order of evaluation is not fixed.
ScanLocation::ScanLocation(FileUrl bookmarkedURL, std::optional<archive::Bytes> urlData, std::string abbreviatedPath)
    : ScanLocation(std::optional<FileUrl>(bookmarkedURL), std::move(urlData), std::move(abbreviatedPath),
                   normalizedPathComponents(bookmarkedURL.native())) {}

ScanLocation::ScanLocation(std::optional<FileUrl> url, std::optional<archive::Bytes> urlData, std::string abbreviatedPath,
                           Components pathComponents)
    : url_(std::move(url)),
      urlData_(std::move(urlData)),
      abbreviatedPath_(std::move(abbreviatedPath)),
      pathComponents_(std::move(pathComponents)) {
    // Taken from the URL and not from the components, which a decoded location can have without a
    // URL; the path then stays empty.
    if (url_) path_ = TZURLResolver::joinComponents(normalizedPathComponents(url_->native()));
}

std::shared_ptr<const ScanLocation> ScanLocation::make(const FileUrl& url, std::string abbreviatedPath) {
    auto bookmarked = bookmarkedURLAndData(url, true);
    if (!bookmarked || !bookmarked->data) return nullptr;
    // The location keeps the URL that came back with the bookmark data, not the one passed in.
    return std::make_shared<const ScanLocation>(bookmarked->url, std::move(bookmarked->data), std::move(abbreviatedPath));
}

std::optional<ScanLocation::Components> ScanLocation::relativePathComponentsForURL(const FileUrl& url) const {
    return TZURLResolver::abbreviateComponents(normalizedPathComponents(url.native()), pathComponents_);
}

std::optional<std::string> ScanLocation::relativePathForURL(const FileUrl& url) const {
    auto components = relativePathComponentsForURL(url);
    if (!components) return std::nullopt;
    return TZURLResolver::joinComponents(*components);
}

std::size_t ScanLocation::hash() const {
    return std::hash<std::string>()(abbreviatedPath_);
}

bool operator==(const ScanLocation& a, const ScanLocation& b) {
    if (a.abbreviatedPath_ != b.abbreviatedPath_) return false;
    return !a.url_ || !b.url_ || *a.url_ == *b.url_;
}

Result<void> ScanLocation::encode(archive::Encoder& encoder) const {
    tzEncodeObject(encoder, abbreviatedPath_, kAbbreviatedPathKey);
    tzEncodeObject(encoder, urlData_, kURLDataKey);
    encodeStringArray(encoder, pathComponents_, kPathComponentsKey);
    return {};
}

Result<std::shared_ptr<ScanLocation>> ScanLocation::decode(archive::Decoder& decoder) {
    auto abbreviatedPath = tzDecodeString(decoder, kAbbreviatedPathKey);
    if (!abbreviatedPath.ok()) return abbreviatedPath.error();
    auto urlData = tzDecodeData(decoder, kURLDataKey);
    if (!urlData.ok()) return urlData.error();
    auto stored = decodeOptionalStringArray(decoder, kPathComponentsKey);
    if (!stored.ok()) return stored.error();
    const auto& resolver = *TZURLResolver::shared();
    std::optional<FileUrl> url;
    if (bookmarkIsOfStoredLocation(TZBookmarkedURLTransformer::recordedURLFromData(*urlData), *stored, *abbreviatedPath, resolver)) {
        url = TZBookmarkedURLTransformer::URLFromData(*urlData);
    } else if (!urlData->empty()) {
        // Empty data is passed over in silence; only a bookmark that is present but does not match
        // is logged.
        systemLog("The scan location %s has a bookmark made for another path; it is not followed and the location is unavailable",
                  escapeLineText(*abbreviatedPath).c_str());
    }
    // The base is worked out before the URL is moved away. The bookmark data is kept even when it
    // was not followed, so encoding writes it again.
    auto base = decodedScanLocationBase(url, *stored, *abbreviatedPath, resolver);
    if (!base.ok()) return base.error();
    return std::shared_ptr<ScanLocation>(
        new ScanLocation(std::move(url), std::move(*urlData), std::move(*abbreviatedPath), std::move(*base)));
}

}  // namespace quorin
