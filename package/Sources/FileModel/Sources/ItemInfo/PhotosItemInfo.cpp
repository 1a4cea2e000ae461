/*
 * Holds the facts of one Photos item, works out on demand whether it is in the album for removed
 * copies, and archives everything but that answer. Only the flag is atomic; the albums are a plain
 * vector, so they must be complete before the object is shared and before the flag is first read.
 * Encoding and decoding go through the same keys in the same order, and an item without a valid
 * date is refused before anything is written.
 */
#include "FileModel/Sources/ItemInfo/PhotosItemInfo.h"

#include <algorithm>
#include <functional>

#include "FileModel/Sources/Archiving/StringArrayCoding.h"
#include "Tools/Sources/Coding.h"

namespace quorin {
namespace {

// These strings are part of the stored format. Renaming a required key makes existing archives
// fail to decode, and renaming an optional one such as the name loses its value silently.
constexpr const char* kIdentifierKey = "identifier";
constexpr const char* kDateKey = "date";
constexpr const char* kPhotosItemNameKey = "name";
constexpr const char* kIsFavoriteKey = "isFavorite";
constexpr const char* kSizeKey = "size";
constexpr const char* kFilenameKey = "filename";
constexpr const char* kLocationKey = "location";
constexpr const char* kAlbumsKey = "albums";

}  // namespace

// The albums start empty and the flag starts as not worked out; neither is a constructor argument.
PhotosItemInfo::PhotosItemInfo(std::string identifier, std::optional<std::string> name, QDateTime date,
                               bool isFavorite, std::int64_t width, std::int64_t height, std::string filename,
                               ImageLocationPtr location)
    : identifier_(std::move(identifier)),
      name_(std::move(name)),
      date_(std::move(date)),
      isFavorite_(isFavorite),
      size_(width, height),
      filename_(std::move(filename)),
      location_(std::move(location)) {}

const std::set<std::string>& PhotosItemInfo::knownDeletedItemsAlbumNames() {
    // Entries must keep their exact spelling, since "Quorin-duplicaten" with its hyphen would not
    // match the same words with a space. The set is built once and then only read, so threads can
    // share it.
    static const std::set<std::string> names = {
        "Doublons Quorin",   "Дублікати Quorin",     "Quorin Duplicates", "Quorin Duplikate",
        "Duplicati Quorin",  "Duplikaty Quorin",     "Duplicados Quorin", "Duplicatas do Quorin",
        "Quorin 重复项",     "Quorin-duplicaten",    "Дубликаты Quorin",  "Quorin の重複項目",
    };
    return names;
}

// Although const, the first call stores its answer in the mutable flag. With albums "Holidays" and
// "Quorin Duplicates" it stores inside; with no albums it stores outside, and a matching album
// added afterwards does not change that.
bool PhotosItemInfo::isInDeletedAlbum() const {
    DeletedAlbumState state = deletedAlbumState_.load(std::memory_order_acquire);
    if (state == notWorkedOut) {
        const auto& deletedNames = knownDeletedItemsAlbumNames();
        const bool inside = std::any_of(albums_.begin(), albums_.end(),
                                        [&](const std::string& album) { return deletedNames.contains(album); });
        // The exchange needs a modifiable variable, which it overwrites with the value found when
        // it fails. Its result can be ignored because the flag is read again below.
        DeletedAlbumState expected = notWorkedOut;
        // A concurrent first read or an assignment that came first wins.
        deletedAlbumState_.compare_exchange_strong(expected, inside ? DeletedAlbumState::inside : outside,
                                                   std::memory_order_acq_rel);
        // The local answer may have lost: if this thread found no match while another assigned
        // true, the stored true must be returned.
        state = deletedAlbumState_.load(std::memory_order_acquire);
    }
    return state == DeletedAlbumState::inside;
}

// The store is unconditional and replaces a worked-out answer too. Nothing here leads back to the
// state of not being worked out.
void PhotosItemInfo::setIsInDeletedAlbum(bool isInDeletedAlbum) {
    deletedAlbumState_.store(isInDeletedAlbum ? DeletedAlbumState::inside : outside, std::memory_order_release);
}

// Equal infos must hash alike, and equality looks at the identifier only, so mixing in another
// field would break lookups in hashed containers.
std::size_t PhotosItemInfo::hash() const { return std::hash<std::string>()(identifier_); }

Result<void> PhotosItemInfo::encode(archive::Encoder& encoder) const {
    // A date is required on reading: an info without one must not be stored as if it could be read back.
    if (!date_.isValid()) {
        return archive::archiveError(archive::kEncodingFailed, "The Photos item " + identifier_ + " has no valid date");
    }
    tzEncodeObject(encoder, identifier_, kIdentifierKey);
    tzEncodeObject(encoder, std::optional<QDateTime>(date_), kDateKey);
    tzEncodeObject(encoder, name_, kPhotosItemNameKey);
    tzEncodeBool(encoder, isFavorite_, kIsFavoriteKey);
    tzEncodeJSONConvertableObject(encoder, size_, kSizeKey);
    tzEncodeObject(encoder, filename_, kFilenameKey);
    tzEncodeObject(encoder, location_, kLocationKey);
    encodeStringArray(encoder, albums_, kAlbumsKey);
    return {};
}

Result<std::shared_ptr<PhotosItemInfo>> PhotosItemInfo::decode(archive::Decoder& decoder) {
    auto identifier = tzDecodeString(decoder, kIdentifierKey);
    if (!identifier.ok()) return identifier.error();
    auto date = tzDecodeDate(decoder, kDateKey);
    if (!date.ok()) return date.error();
    auto name = tzDecodeOptionalString(decoder, kPhotosItemNameKey);
    if (!name.ok()) return name.error();
    auto isFavorite = tzDecodeBool(decoder, kIsFavoriteKey);
    if (!isFavorite.ok()) return isFavorite.error();
    // A missing or nil size is reported as a missing value before the JSON helper is asked to
    // convert it.
    if (!decoder.contains(kSizeKey) || decoder.isNil(kSizeKey)) return tzMissingValueError(decoder, kSizeKey);
    auto size = tzDecodeJSONConvertableObject<ImageSize>(decoder, kSizeKey);
    if (!size.ok()) return size.error();
    auto filename = tzDecodeString(decoder, kFilenameKey);
    if (!filename.ok()) return filename.error();
    auto location = tzDecodeOptionalObject<ImageLocation>(decoder, kLocationKey);
    if (!location.ok()) return location.error();
    auto albums = decodeStringArray(decoder, kAlbumsKey);
    if (!albums.ok()) return albums.error();
    // Each field has been read by now, so a failure above returns its error without a half-filled
    // info.
    auto info = std::make_shared<PhotosItemInfo>(std::move(*identifier), std::move(*name), std::move(*date), *isFavorite,
                                                 size->width, size->height, std::move(*filename), std::move(*location));
    // Set before the pointer is handed out, so the first read of the flag sees the decoded albums.
    info->setAlbums(std::move(*albums));
    return info;
}

}  // namespace quorin
