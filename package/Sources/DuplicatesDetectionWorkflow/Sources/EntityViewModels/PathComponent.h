#pragma once
// One element of a copy's location as the results show it: a folder or file of the file system,
// or a part of a media library's own structure (an album, an artist). The path control draws one
// cell per element and reveals or opens an element's URL.
//
// | class                       | base                    | title             |
// | FileSystemPathComponent     | PathComponent           | lastPathComponent |
// | PhotosLibraryPathComponent  | FileSystemPathComponent | as base           |
// | PhotosItemPathComponent     | FileSystemPathComponent | as base           |
// | ITunesLibraryPathComponent  | FileSystemPathComponent | as base           |
// | ITunesItemPathComponent     | FileSystemPathComponent | as base           |
// | PhotosAlbumPathComponent    | PathComponent           | album             |
// | ITunesArtistPathComponent   | PathComponent           | artist            |
// | ITunesAlbumPathComponent    | PathComponent           | album             |
//
// Equality: file-system elements (any of their kinds) are equal when their URLs are (two absent
// URLs are equal) and never equal another kind. Album and artist elements are equal to any album or
// artist element of the same title, byte for byte; a file-system element of that title is not one
// of them, so equality stays symmetric and shared elements do not depend on the order of a set.
//
// Titles and URLs are bytes (names need not be UTF-8); decode them only to show them. Key-value
// keys: "title" (read-only), "url", "lastPathComponent", "bookmarkedURL", "album", "artist".

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Sources/FileUrl.h"
#include "platform/kv/Object.h"

namespace quorin {

class PathComponent : public kv::Object {
public:
    static constexpr const char* kTitleKey = "title";

    virtual std::string title() const = 0;
    virtual bool isEqual(const PathComponent& other) const;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

protected:
    PathComponent() = default;
};

using PathComponentPtr = std::shared_ptr<const PathComponent>;
using PathComponents = std::vector<PathComponentPtr>;

// Elements compared one by one with isEqual.
bool equalPathComponents(const PathComponents& a, const PathComponents& b);

class FileSystemPathComponent : public PathComponent {
public:
    static constexpr const char* kURLKey = "url";
    static constexpr const char* kLastPathComponentKey = "lastPathComponent";
    static constexpr const char* kBookmarkedURLKey = "bookmarkedURL";
    // The title of an element made from an absent URL.
    static constexpr const char* kUndefinedTitle = "<undefined>";

    FileSystemPathComponent(std::optional<FileUrl> url, std::string lastPathComponent);
    // Titled with the URL's last path component, or kUndefinedTitle without a URL.
    explicit FileSystemPathComponent(const std::optional<FileUrl>& url);

    const std::optional<FileUrl>& url() const { return url_; }
    void setURL(std::optional<FileUrl> url) { assign(kURLKey, url_, std::move(url)); }
    const std::string& lastPathComponent() const { return lastPathComponent_; }
    void setLastPathComponent(std::string name) { assign(kLastPathComponentKey, lastPathComponent_, std::move(name)); }
    // The bookmarked form the shared URL access controller holds for `url`, looked up on the first
    // read and kept; a write replaces it.
    std::optional<FileUrl> bookmarkedURL() const;
    void setBookmarkedURL(std::optional<FileUrl> url);

    std::string title() const override { return lastPathComponent_; }
    bool isEqual(const PathComponent& other) const override;
    // The object's default description, then one space and the URL's path when there is one.
    std::string debugDescription() const;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    std::optional<FileUrl> url_;
    std::string lastPathComponent_;
    mutable std::optional<std::optional<FileUrl>> bookmarkedURL_;  // outer: looked up yet
};

class PhotosLibraryPathComponent final : public FileSystemPathComponent {
public:
    using FileSystemPathComponent::FileSystemPathComponent;
};

class PhotosItemPathComponent final : public FileSystemPathComponent {
public:
    using FileSystemPathComponent::FileSystemPathComponent;
};

class ITunesLibraryPathComponent final : public FileSystemPathComponent {
public:
    using FileSystemPathComponent::FileSystemPathComponent;
};

class ITunesItemPathComponent final : public FileSystemPathComponent {
public:
    using FileSystemPathComponent::FileSystemPathComponent;
};

// A media library's own element named by one text: an album or an artist. `Kind` tells the kinds
// apart and names the key of the text.
template <typename Kind>
class LibraryNamedPathComponent final : public PathComponent {
public:
    static constexpr const char* kNameKey = Kind::kNameKey;
    explicit LibraryNamedPathComponent(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    void setName(std::string name) { assign(kNameKey, name_, std::move(name)); }
    std::string title() const override { return name_; }

    static const kv::PropertyTable& table() {
        using C = LibraryNamedPathComponent;
        static const auto t = kv::PropertyTableBuilder<C>(&PathComponent::table())
                                  .template computed<std::string>(kNameKey, [](const C& c) { return c.name(); },
                                                                  [](C& c, std::string name) { c.setName(std::move(name)); })
                                  .dependent(kTitleKey, {kNameKey})
                                  .build();
        return t;
    }
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    std::string name_;
};

struct PhotosAlbumElement {
    static constexpr const char* kNameKey = "album";
};
struct ITunesArtistElement {
    static constexpr const char* kNameKey = "artist";
};
struct ITunesAlbumElement {
    static constexpr const char* kNameKey = "album";
};
using PhotosAlbumPathComponent = LibraryNamedPathComponent<PhotosAlbumElement>;
using ITunesArtistPathComponent = LibraryNamedPathComponent<ITunesArtistElement>;
using ITunesAlbumPathComponent = LibraryNamedPathComponent<ITunesAlbumElement>;

}  // namespace quorin
