#pragma once
// ITunesItemInfo: what is known of one track of a Music/iTunes library: its identifiers, the
// playlists holding it, its kind, tags and play statistics, and the scripting properties needed to
// re-create the track after it was removed and put back. Immutable; may be shared across threads.
//
// The reimport properties are always filtered through an allow-list of scripting property names
// (reimportPropertyNames(); with "rating" added when the info has a rating), when the info is made
// and again when it is decoded: nothing else from a library file or a scripting interface is
// kept or set on a re-created track.
//
// Archived as "QNITunesItemInfo" with "playlistIDs", "trackID", "databaseID", "type" (the kind's
// string form), "name", "artist", "album", "playCount", "playDate", "loved", "rating", "duration",
// "bitrate" and "properties", in that order. Absent facts are stored as nil and read back as absent;
// "playlistIDs", "type", "name" and "properties" are required, and an unknown "type" fails the
// decode.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QDateTime>

#include "FileModel/Sources/Archiving/PropertyDictionaryCoding.h"
#include "FileModel/Sources/ItemInfo/ITunesItemType.h"
#include "base/Sources/FileUrl.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class ITunesItemInfo;
using ITunesItemInfoPtr = std::shared_ptr<const ITunesItemInfo>;

class ITunesItemInfo final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "QNITunesItemInfo";

    struct Facts {
        std::int64_t trackID = 0;     // within the library file
        std::int64_t databaseID = 0;  // from the Music/iTunes application; 0 from the library file
        std::vector<std::string> playlistIDs;
        ITunesItemType type = ITunesItemType::track;
        std::string name;
        std::optional<std::string> artist;
        std::optional<std::string> album;
        std::optional<std::int64_t> playCount;
        std::optional<QDateTime> playDate;  // last play
        std::optional<bool> loved;
        std::optional<float> rating;        // a fraction, 0 to 1
        std::optional<double> duration;     // seconds
        std::optional<std::uint32_t> bitrate;  // bits per second
    };

    // `properties` is kept filtered through the allow-list that fits `facts.rating`.
    ITunesItemInfo(Facts facts, const PropertyDictionary& properties);

    // The item of one track dictionary of a library's property-list file, with the track's file;
    // none without a "Location" naming a local file, an integer "Track ID" or a text "Name".
    static std::optional<std::pair<ITunesItemInfoPtr, FileUrl>> make(const PropertyDictionary& iTunesTrackDictionary);
    // The keys of a track dictionary that make() reads; a reader may leave every other key out.
    static bool isTrackDictionaryKey(const QString& key);
    // The local file a track's "Location" names ("file://localhost/Users/…/Song.mp3"); none for a
    // text that is no URL, another scheme or host, or a path that is not absolute.
    static std::optional<FileUrl> localFileOfLocation(const QString& location);

    // The scripting properties a re-created track takes over (44 names), and the same with "rating".
    static const std::set<QString>& reimportPropertyNames();
    static const std::set<QString>& reimportPropertyNamesWithRating();

    std::int64_t trackID() const { return facts_.trackID; }
    std::int64_t databaseID() const { return facts_.databaseID; }
    const std::vector<std::string>& playlistIDs() const { return facts_.playlistIDs; }
    ITunesItemType type() const { return facts_.type; }
    const std::string& name() const { return facts_.name; }
    const std::optional<std::string>& artist() const { return facts_.artist; }
    const std::optional<std::string>& album() const { return facts_.album; }
    std::optional<std::int64_t> playCount() const { return facts_.playCount; }
    const std::optional<QDateTime>& playDate() const { return facts_.playDate; }
    std::optional<bool> loved() const { return facts_.loved; }
    std::optional<float> rating() const { return facts_.rating; }
    std::optional<double> duration() const { return facts_.duration; }
    std::optional<std::uint32_t> bitrate() const { return facts_.bitrate; }
    const PropertyDictionary& propertiesForReimport() const { return propertiesForReimport_; }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<ITunesItemInfo>> decode(archive::Decoder& decoder);

private:
    Facts facts_;
    PropertyDictionary propertiesForReimport_;
};

}  // namespace quorin
