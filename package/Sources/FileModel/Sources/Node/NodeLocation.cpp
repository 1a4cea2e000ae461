#include "FileModel/Sources/Node/NodeLocation.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include <QString>

#include "FileModel/Sources/Archiving/DecodedLocationChecks.h"
#include "FileModel/Sources/Archiving/PathNormalization.h"
#include "FileModel/Sources/Archiving/StringArrayCoding.h"
#include "Tools/Sources/Coding.h"
#include "Tools/Sources/TZURLResolver.h"

namespace quorin {

namespace {

std::string lowercased(const std::string& text) {
    // ASCII text lowers the same either way, without the round trip through UTF-16.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lowered = text;
        for (char& c : lowered) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return lowered;
    }
    const QString unicode = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (unicode.toUtf8().toStdString() == text) return unicode.toLower().toUtf8().toStdString();
    // Not UTF-8: only ASCII letters change, every other byte stays.
    std::string lowered = text;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

std::optional<std::string> extensionOf(const NodeLocation::Components& components) {
    if (components.empty() || components.back() == "/") return std::nullopt;
    // The path's extension: from the last "." of the name on, where a leading "." does not count
    // and "." and ".." have none; a lone "." at the end gives none either.
    const std::string& name = components.back();
    if (name == "." || name == "..") return std::nullopt;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    return lowercased(name.substr(dot + 1));
}

// What TZURLResolver::joinComponents gives for the components of `joined` followed by `name` (a
// name, never "/").
std::string joinedWith(const std::string& joined, std::string_view name) {
    std::string path;
    path.reserve(joined.size() + 1 + name.size());
    path = joined;
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

}  // namespace

NodeLocation::NodeLocation(ScanLocationPtr scanLocation, Components relativePathComponents, Components abbreviatedPathComponents)
    : scanLocation_(std::move(scanLocation)),
      relativePathComponents_(std::move(relativePathComponents)),
      abbreviatedPathComponents_(std::move(abbreviatedPathComponents)) {
    pathComponents_ = scanLocation_->pathComponents();
    pathComponents_.insert(pathComponents_.end(), relativePathComponents_.begin(), relativePathComponents_.end());
    path_ = TZURLResolver::joinComponents(pathComponents_);
    abbreviatedPath_ = TZURLResolver::joinComponents(abbreviatedPathComponents_);
    if (!relativePathComponents_.empty()) {
        relativeName_ = relativePathComponents_.back();
    } else if (!scanLocation_->pathComponents().empty()) {
        relativeName_ = scanLocation_->pathComponents().back();
    } else {
        relativeName_ = "<none>";
    }
    relativePath_ = TZURLResolver::joinComponents(relativePathComponents_);
    pathExtension_ = extensionOf(pathComponents_);
}

NodeLocation::NodeLocation(Child, const NodeLocation& folder, std::string_view name, Components abbreviatedPathComponents)
    : scanLocation_(folder.scanLocation_), abbreviatedPathComponents_(std::move(abbreviatedPathComponents)) {
    relativePathComponents_.reserve(folder.relativePathComponents_.size() + 1);
    relativePathComponents_ = folder.relativePathComponents_;
    relativePathComponents_.emplace_back(name);
    pathComponents_.reserve(folder.pathComponents_.size() + 1);
    pathComponents_ = folder.pathComponents_;
    pathComponents_.emplace_back(name);
    path_ = joinedWith(folder.path_, name);
    abbreviatedPath_ = TZURLResolver::joinComponents(abbreviatedPathComponents_);
    relativeName_ = name;
    relativePath_ = joinedWith(folder.relativePath_, name);
    pathExtension_ = extensionOf(pathComponents_);
}

std::shared_ptr<NodeLocation> NodeLocation::makeChild(const NodeLocation& folder, std::string_view name, FileUrl&& url,
                                                      Components abbreviatedPathComponents) {
    // Normalising the folder's absolute path and the name joined gives the folder's normal
    // components and the name: a plain name adds one component and removes none.
    if (!isPlainName(name) || folder.pathComponents_.empty() || folder.pathComponents_.front() != "/") return nullptr;
    if (url.empty()) return nullptr;
    auto location = std::shared_ptr<NodeLocation>(new NodeLocation(Child{}, folder, name, std::move(abbreviatedPathComponents)));
    location->setURL(std::move(url));
    return location;
}

std::shared_ptr<NodeLocation> NodeLocation::make(ScanLocationPtr scanLocation, std::string_view path,
                                                 Components abbreviatedPathComponents, const TZURLResolver* resolver) {
    if (!scanLocation) return nullptr;
    const TZURLResolver& expander = resolver ? *resolver : *TZURLResolver::shared();
    auto relative = TZURLResolver::abbreviateComponents(normalizedPathComponents(path, &expander),
                                                        normalizedPathComponents(TZURLResolver::joinComponents(
                                                                                     scanLocation->pathComponents()),
                                                                                 &expander));
    if (!relative) return nullptr;
    return std::make_shared<NodeLocation>(std::move(scanLocation), std::move(*relative), std::move(abbreviatedPathComponents));
}

std::shared_ptr<NodeLocation> NodeLocation::make(ScanLocationPtr scanLocation, const FileUrl& url,
                                                 Components abbreviatedPathComponents, const TZURLResolver* resolver) {
    if (url.empty()) return nullptr;
    auto location = make(std::move(scanLocation), std::string_view(url.path().native()), std::move(abbreviatedPathComponents),
                         resolver);
    if (location) location->setURL(url.filePathUrlWithCopyingCustomProperties());
    return location;
}

std::optional<FileUrl> NodeLocation::withSecureAccess(FileUrl url) const {
    if (!url.secureAccessURL() && scanLocation_->url()) url.setSecureAccessURL(scanLocation_->url());
    return url;
}

std::optional<FileUrl> NodeLocation::url() const {
    dispatch::callOnce(urlOnce_, [this] {
        if (!path_.empty()) url_ = withSecureAccess(FileUrl(std::filesystem::path(path_), false));
    });
    return url_;
}

void NodeLocation::setURL(std::optional<FileUrl> url) {
    dispatch::callOnce(urlOnce_, [] {});
    url_ = url ? withSecureAccess(std::move(*url)) : std::nullopt;
}

std::optional<FileUrl> NodeLocation::bookmarkedURL() const {
    dispatch::callOnce(bookmarkedURLOnce_, [this] {
        if (auto location = url()) bookmarkedURL_ = location->bookmarkedURL();
    });
    return bookmarkedURL_;
}

std::size_t NodeLocation::hash() const {
    return scanLocation_->hash() ^ (std::hash<std::string>()(abbreviatedPath_) * 31);
}

bool operator==(const NodeLocation& a, const NodeLocation& b) {
    return *a.scanLocation_ == *b.scanLocation_ && a.abbreviatedPath_ == b.abbreviatedPath_;
}

Result<void> NodeLocation::encode(archive::Encoder& encoder) const {
    tzEncodeObject(encoder, scanLocation_, kScanLocationKey);
    encodeStringArray(encoder, relativePathComponents_, kRelativePathComponentsKey);
    encodeStringArray(encoder, abbreviatedPathComponents_, kAbbreviatedPathComponentsKey);
    return {};
}

Result<std::shared_ptr<NodeLocation>> NodeLocation::decode(archive::Decoder& decoder) {
    auto scanLocation = tzDecodeObject<ScanLocation>(decoder, kScanLocationKey);
    if (!scanLocation.ok()) return scanLocation.error();
    auto relative = decodeStringArray(decoder, kRelativePathComponentsKey);
    if (!relative.ok()) return relative.error();
    auto abbreviated = decodeStringArray(decoder, kAbbreviatedPathComponentsKey);
    if (!abbreviated.ok()) return abbreviated.error();
    if (auto checked = checkDecodedNodeLocation(*relative, *abbreviated); !checked.ok()) return checked.error();
    return std::make_shared<NodeLocation>(std::move(*scanLocation), std::move(*relative), std::move(*abbreviated));
}

}  // namespace quorin
