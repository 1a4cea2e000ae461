/*
 * Filters the scripting properties of a library track, holds the two allow-lists for them, and
 * writes and reads the track's archive form. The constructor and decode() both put the properties
 * through filtered(), so an info holds no property name outside the lists. encode() writes the
 * already filtered dictionary, and decode() rebuilds the facts one key at a time, stopping at the
 * first that cannot be read. The lists are built once and handed out by reference.
 */
#include "FileModel/Sources/ItemInfo/ITunesItemInfo.h"

#include "FileModel/Sources/Archiving/OptionalNumberCoding.h"
#include "FileModel/Sources/Archiving/StringArrayCoding.h"
#include "Tools/Sources/Coding.h"

namespace quorin {
namespace {

// encode() and decode() share these keys. With a changed text, archives already written would no
// longer match what decode() looks for.
constexpr const char* kPlaylistIDsKey = "playlistIDs";
constexpr const char* kTrackIDKey = "trackID";
constexpr const char* kDatabaseIDKey = "databaseID";
constexpr const char* kTypeKey = "type";
constexpr const char* kITunesItemNameKey = "name";
constexpr const char* kArtistKey = "artist";
constexpr const char* kAlbumKey = "album";
constexpr const char* kPlayCountKey = "playCount";
constexpr const char* kPlayDateKey = "playDate";
constexpr const char* kLovedKey = "loved";
constexpr const char* kRatingKey = "rating";
constexpr const char* kDurationKey = "duration";
constexpr const char* kBitrateKey = "bitrate";
constexpr const char* kPropertiesKey = "properties";

// Copies the entries whose name is in the list and leaves the source untouched. Names match
// exactly, case included: "name" is kept, "Name" is dropped. An allowed name that the source lacks
// is not added.
PropertyDictionary filtered(const PropertyDictionary& properties, const std::set<QString>& allowed) {
    PropertyDictionary kept;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (allowed.contains(it.key())) kept.insert(it.key(), it.value());
    }
    return kept;
}

// The presence of a rating decides, not its value: a rating of 0 still selects the list with
// "rating".
const std::set<QString>& allowListFor(const std::optional<float>& rating) {
    return rating ? ITunesItemInfo::reimportPropertyNamesWithRating() : ITunesItemInfo::reimportPropertyNames();
}

}  // namespace

// The filter reads facts_.rating, not the parameter, which has been moved from by then. This
// relies on facts_ being declared before propertiesForReimport_ in the class, since members are
// initialised in declaration order; swapping the declarations would read a rating not yet
// constructed.
ITunesItemInfo::ITunesItemInfo(Facts facts, const PropertyDictionary& properties)
    : facts_(std::move(facts)), propertiesForReimport_(filtered(properties, allowListFor(facts_.rating))) {}

const std::set<QString>& ITunesItemInfo::reimportPropertyNames() {
    // A function-local static is built on the first call, also when threads race for it, and lives
    // on to program exit, so callers may keep the reference.
    static const std::set<QString> names = {
        "album",       "albumArtist",     "albumLoved",   "albumRating",   "artist",       "bookmark",
        "bookmarkable", "bpm",            "category",     "comment",       "composer",     "objectDescription",
        "discCount",   "discNumber",      "enabled",      "episodeID",     "episodeNumber", "EQ",
        "finish",      "genre",           "grouping",     "longDescription", "loved",      "lyrics",
        "name",        "playedCount",     "playedDate",   "seasonNumber",  "shufflable",   "skippedCount",
        "skippedDate", "show",            "sortAlbum",    "sortAlbumArtist", "sortArtist", "sortComposer",
        "sortName",    "sortShow",        "start",        "trackCount",    "trackNumber",  "unplayed",
        "volumeAdjustment", "year",
    };
    return names;
}

const std::set<QString>& ITunesItemInfo::reimportPropertyNamesWithRating() {
    // Derived from a copy of the base list, so a name added there appears here too: 44 names plus
    // "rating" make 45.
    static const std::set<QString> names = [] {
        auto withRating = reimportPropertyNames();
        withRating.insert("rating");
        return withRating;
    }();
    return names;
}

Result<void> ITunesItemInfo::encode(archive::Encoder& encoder) const {
    encodeStringArray(encoder, facts_.playlistIDs, kPlaylistIDsKey);
    tzEncodeInt64(encoder, facts_.trackID, kTrackIDKey);
    tzEncodeInt64(encoder, facts_.databaseID, kDatabaseIDKey);
    // The kind is stored as text, not as its number, so archives do not depend on the numeric
    // values of the enum.
    tzEncodeObject(encoder, stringForm(facts_.type), kTypeKey);
    tzEncodeObject(encoder, facts_.name, kITunesItemNameKey);
    tzEncodeObject(encoder, facts_.artist, kArtistKey);
    tzEncodeObject(encoder, facts_.album, kAlbumKey);
    encodeOptionalNumber(encoder, facts_.playCount, kPlayCountKey);
    tzEncodeObject(encoder, facts_.playDate, kPlayDateKey);
    encodeOptionalNumber(encoder, facts_.loved, kLovedKey);
    encodeOptionalNumber(encoder, facts_.rating, kRatingKey);
    encodeOptionalNumber(encoder, facts_.duration, kDurationKey);
    encodeOptionalNumber(encoder, facts_.bitrate, kBitrateKey);
    encodePropertyDictionary(encoder, propertiesForReimport_, kPropertiesKey);
    return {};
}

Result<std::shared_ptr<ITunesItemInfo>> ITunesItemInfo::decode(archive::Decoder& decoder) {
    Facts facts;
    auto playlistIDs = decodeStringArray(decoder, kPlaylistIDsKey);
    // Each read is checked before its value is taken, as here: a failure returns that key's own
    // error, and the partly filled facts are discarded.
    if (!playlistIDs.ok()) return playlistIDs.error();
    facts.playlistIDs = std::move(*playlistIDs);
    auto trackID = tzDecodeInt64(decoder, kTrackIDKey);
    if (!trackID.ok()) return trackID.error();
    facts.trackID = *trackID;
    auto databaseID = tzDecodeInt64(decoder, kDatabaseIDKey);
    if (!databaseID.ok()) return databaseID.error();
    facts.databaseID = *databaseID;
    auto typeText = tzDecodeString(decoder, kTypeKey);
    if (!typeText.ok()) return typeText.error();
    // A text can be read well and still name no kind: "track" in lower case matches nothing, since
    // the forms are compared exactly. That becomes a type mismatch error carrying the key, instead
    // of falling back to the default kind in Facts.
    auto type = iTunesItemTypeFromString(*typeText);
    if (!type) {
        Error error = archive::archiveError(archive::kTypeMismatch, "Key \"type\" of \"" + decoder.className() +
                                                                        "\" holds an unknown item type");
        error.setInfo("key", std::string(kTypeKey));
        return error;
    }
    facts.type = *type;
    auto name = tzDecodeString(decoder, kITunesItemNameKey);
    if (!name.ok()) return name.error();
    facts.name = std::move(*name);
    auto artist = tzDecodeOptionalString(decoder, kArtistKey);
    if (!artist.ok()) return artist.error();
    facts.artist = std::move(*artist);
    auto album = tzDecodeOptionalString(decoder, kAlbumKey);
    if (!album.ok()) return album.error();
    facts.album = std::move(*album);
    auto playCount = decodeOptionalInt64(decoder, kPlayCountKey);
    // ok() tells only whether the read worked. An optional fact that was stored as nil passes this
    // check and stays absent in the facts.
    if (!playCount.ok()) return playCount.error();
    facts.playCount = *playCount;
    auto playDate = tzDecodeOptionalDate(decoder, kPlayDateKey);
    if (!playDate.ok()) return playDate.error();
    facts.playDate = std::move(*playDate);
    auto loved = decodeOptionalBool(decoder, kLovedKey);
    if (!loved.ok()) return loved.error();
    facts.loved = *loved;
    auto rating = decodeOptionalFloat(decoder, kRatingKey);
    if (!rating.ok()) return rating.error();
    facts.rating = *rating;
    auto duration = decodeOptionalDouble(decoder, kDurationKey);
    if (!duration.ok()) return duration.error();
    facts.duration = *duration;
    auto bitrate = decodeOptionalUInt32(decoder, kBitrateKey);
    if (!bitrate.ok()) return bitrate.error();
    facts.bitrate = *bitrate;
    auto properties = decodePropertyDictionary(decoder, kPropertiesKey);
    if (!properties.ok()) return properties.error();
    // Constructed with an empty dictionary, so the constructor has nothing to filter; the decoded
    // properties are filtered and set on the next line. That late write is possible because the
    // object is still non-const and no one else holds it yet.
    auto info = std::make_shared<ITunesItemInfo>(std::move(facts), PropertyDictionary());
    info->propertiesForReimport_ = filtered(*properties, reimportPropertyNamesWithRating());
    return info;
}

}  // namespace quorin
