#pragma once
// The facts of one copy's file-system node that the duplicate factors and the differences
// detection read. Stored nodes (and the matching engine's nodes) answer them through an adapter;
// the records below hold only what these two need. Facts are read, never changed: an
// implementation must give the same answers from any thread for as long as it is shared.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FileModel/Sources/Node/NodeType.h"
#include "FileServices/Sources/Differences/DuplicateFactor.h"
#include "Tools/Sources/Version.h"
#include "base/Sources/DateExtensions.h"

namespace quorin {

class DuplicateNodeFacts {
public:
    // The item facts of a Music/iTunes library track.
    struct TrackInfo {
        std::string name;
        std::optional<std::string> artist;
        std::optional<std::string> album;
        std::optional<std::int64_t> playCount;
        std::optional<Date> playDate;
        std::optional<bool> loved;
        std::optional<float> rating;
        std::optional<double> duration;  // seconds
        std::optional<std::uint32_t> bitrate;
    };
    // The tags and stream facts of an audio file.
    struct AudioInfo {
        std::optional<std::uint32_t> bitrate;
        double duration = 0;  // seconds
        std::optional<std::string> artist;
        std::optional<std::string> album;
        std::optional<std::string> title;
    };
    struct BundleInfo {
        std::optional<Version> arrangeVersion;
        std::optional<std::string> displayVersion;
    };
    struct ImageInfo {
        std::optional<CameraInfo> camera;
        std::optional<std::string> softwareName;     // the program recorded as having written the image
        std::optional<Date> creationDate;
        std::optional<std::int64_t> creationMsec;    // the milliseconds of the creation time
        std::optional<ImageLocation> location;
        ImageSize size{0, 0};
        std::optional<double> iso;
    };
    struct PhotosItemInfo {
        std::string identifier;
        bool isFavorite = false;
    };
    // The library an item belongs to, when its library folder carries library facts.
    struct MediaLibrary {
        NodeType libraryType = NodeType::other;  // the type of the library's folder node
        bool isTestedVersion = false;
    };

    virtual ~DuplicateNodeFacts() = default;

    // Facts the factors are fetched from. Library facts are present only for items of a library.
    virtual std::optional<TrackInfo> iTunesItemInfo() const = 0;
    virtual std::optional<PhotosItemInfo> photosItemInfo() const = 0;
    virtual std::optional<AudioInfo> audioInfo() const = 0;
    virtual std::optional<BundleInfo> bundleInfo() const = 0;
    virtual std::optional<ImageInfo> imageInfo() const = 0;
    virtual std::optional<Date> dateOfAccess() const = 0;
    virtual Date dateOfCreation() const = 0;
    virtual Date dateOfModification() const = 0;
    virtual std::optional<DuplicateFactor::CloudService> belongsToCloudService() const = 0;
    virtual std::optional<std::string> pathExtension() const = 0;
    virtual std::optional<DuplicateFactor::Bytes> fileResourceID() const = 0;
    virtual std::string relativeName() const = 0;
    virtual std::string path() const = 0;
    virtual std::int64_t diskSize() const = 0;
    virtual std::int64_t exactSize() const = 0;
    virtual std::optional<std::string> utiType() const = 0;

    // Facts the differences detection reads besides the factors.
    // Whether the scan location the node was found in has a URL (its bookmark resolved).
    virtual bool scanLocationHasURL() const = 0;
    virtual bool wasWritable() const = 0;
    // The node's path components with the home folder abbreviated to "~", its own name last.
    virtual std::vector<std::string> abbreviatedPathComponents() const = 0;
    virtual NodeType type() const = 0;
    // For an item of a media library whose folder has library facts; none otherwise.
    virtual std::optional<MediaLibrary> mediaLibraryOfItem() const = 0;
    // For a Music/iTunes library item: whether its library is the user's default one; none for
    // every other node.
    virtual std::optional<bool> isMemberOfDefaultITunesLibrary() const = 0;
};

}  // namespace quorin
