#pragma once
// PhotosItemInfo: what is known of one media item of a Photos library: its identifier, title, date,
// favourite flag, pixel size, master file name, location and the albums holding it.
//
// The library enumeration makes an info, adds the item's albums one by one and only then hands the
// info on; from then on it is only read (apart from an explicit assignment of the deleted-album
// flag), and may be read from several threads at once. Albums are not guarded against concurrent
// writers.
//
// isInDeletedAlbum() is worked out on its first read, from the albums as they are then: true when
// one of them is exactly (byte for byte) a name of the system's own album for removed copies
// (knownDeletedItemsAlbumNames()). The answer is kept, also when albums are added later; assigning
// the flag replaces it. Concurrent first reads are safe: both work out the same answer.
//
// Identity is the identifier alone: equality and hash ignore every other field.
//
// Archived as "PhotosItemInfo" with "identifier", "date", "name" (nil when absent), "isFavorite",
// "size" (the pixel size's JSON form), "filename", "location" (nil when absent) and "albums", in that
// order; "identifier", "date", "size", "filename" and "albums" are required. The flag is not
// archived: a decoded info works it out again on its first read.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QDateTime>

#include "FileModel/Sources/ItemInfo/ImageLocation.h"
#include "FileModel/Sources/ItemInfo/ImageSize.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class PhotosItemInfo final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "PhotosItemInfo";

    PhotosItemInfo(std::string identifier, std::optional<std::string> name, QDateTime date, bool isFavorite,
                   std::int64_t width, std::int64_t height, std::string filename, ImageLocationPtr location);

    // The names the system's album for removed copies has in its twelve languages.
    static const std::set<std::string>& knownDeletedItemsAlbumNames();

    const std::string& identifier() const { return identifier_; }
    const std::optional<std::string>& name() const { return name_; }
    const QDateTime& date() const { return date_; }
    bool isFavorite() const { return isFavorite_; }
    const ImageSize& size() const { return size_; }
    const std::string& filename() const { return filename_; }
    const ImageLocationPtr& location() const { return location_; }

    const std::vector<std::string>& albums() const { return albums_; }
    void setAlbums(std::vector<std::string> albums) { albums_ = std::move(albums); }
    // Appends the name, duplicates included.
    void addAlbum(std::string album) { albums_.push_back(std::move(album)); }

    bool isInDeletedAlbum() const;
    void setIsInDeletedAlbum(bool isInDeletedAlbum);

    std::size_t hash() const;
    friend bool operator==(const PhotosItemInfo& a, const PhotosItemInfo& b) { return a.identifier_ == b.identifier_; }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<PhotosItemInfo>> decode(archive::Decoder& decoder);

private:
    enum DeletedAlbumState : std::int8_t { notWorkedOut, outside, inside };

    std::string identifier_;
    std::optional<std::string> name_;
    QDateTime date_;
    bool isFavorite_;
    ImageSize size_;
    std::string filename_;
    ImageLocationPtr location_;
    std::vector<std::string> albums_;
    mutable std::atomic<DeletedAlbumState> deletedAlbumState_{notWorkedOut};
};

using PhotosItemInfoPtr = std::shared_ptr<const PhotosItemInfo>;

}  // namespace quorin

template <>
struct std::hash<quorin::PhotosItemInfo> {
    std::size_t operator()(const quorin::PhotosItemInfo& info) const noexcept { return info.hash(); }
};
