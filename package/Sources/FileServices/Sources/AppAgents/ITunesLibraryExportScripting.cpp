/*
 * Parses a library export into a table of tracks keyed by ID and a list of playlists that hold
 * track IDs, then answers the scripting queries from those copies. open() fills both and drops
 * playlist entries that match no track; later queries rely on that when they look up IDs without
 * checking. A playlist's key is its index in the list, and playlist() validates it whenever a
 * caller hands one back. Only isRunning() looks at the file again after opening. The edit commands
 * do nothing but report the shared refusal error.
 */
#include "FileServices/Sources/AppAgents/ITunesLibraryExportScripting.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <QSet>

#include "FileModel/Sources/ItemInfo/ITunesItemInfo.h"
#include "FileServices/Sources/FileServicesError.h"

namespace quorin {

namespace {

// Accepts only a 64-bit integer variant and converts nothing: text such as "12" gives none, where
// toLongLong() alone would turn it into 12 and unreadable text into 0.
std::optional<std::int64_t> exportInteger(const QVariant& value) {
    if (value.metaType().id() != QMetaType::LongLong) return std::nullopt;
    return value.toLongLong();
}

std::optional<std::string> exportText(const QVariant& value) {
    if (value.metaType().id() != QMetaType::QString) return std::nullopt;
    return value.toString().toStdString();
}

// A value of another type reads as false, so the text "true" does not set a flag.
bool exportFlag(const PropertyDictionary& dictionary, const char* key) {
    const auto value = dictionary.value(key);
    return value.metaType().id() == QMetaType::Bool && value.toBool();
}

// The keys trackFromExport() reads.
const QSet<QString>& exportTrackKeys() {
    // open() uses this set as the reader's key filter. A key newly read in trackFromExport() must
    // be added here too, or it will seem absent from every track of an opened export.
    static const QSet<QString> keys{"Track ID",   "Location",        "Name",      "Artist",  "Album",  "Total Time",
                                    "Bit Rate",   "Play Count",      "Play Date UTC", "Loved", "Rating", "Rating Computed",
                                    "Podcast",    "Has Video",       "Movie",     "TV Show", "Music Video"};
    return keys;
}

}  // namespace

std::optional<MusicScriptingTrack> ITunesLibraryExportScripting::trackFromExport(const PropertyDictionary& dictionary) {
    const auto id = exportInteger(dictionary.value("Track ID"));
    if (!id) return std::nullopt;
    MusicScriptingTrack track;
    track.id = *id;
    track.databaseID = *id;
    if (const auto location = dictionary.value("Location"); location.metaType().id() == QMetaType::QString) {
        track.location = ITunesItemInfo::localFileOfLocation(location.toString());
    }
    track.name = exportText(dictionary.value("Name")).value_or("");
    track.artist = exportText(dictionary.value("Artist"));
    track.album = exportText(dictionary.value("Album"));
    // Divides as a double to keep the fraction: 215500 becomes 215.5 seconds. A missing time gives
    // 0.
    track.duration = static_cast<double>(exportInteger(dictionary.value("Total Time")).value_or(0)) / 1000;
    track.bitRate = exportInteger(dictionary.value("Bit Rate")).value_or(0);
    track.playedCount = exportInteger(dictionary.value("Play Count")).value_or(0);
    if (const auto date = dictionary.value("Play Date UTC"); date.metaType().id() == QMetaType::QDateTime) {
        track.playedDate = date.toDateTime();
    }
    // Stays unset when the key is absent, unlike podcast below, which always receives true or
    // false.
    if (const auto loved = dictionary.value("Loved"); loved.metaType().id() == QMetaType::Bool) track.loved = loved.toBool();
    const auto rating = exportInteger(dictionary.value("Rating"));
    track.rating = rating.value_or(0);
    // A missing rating must count as computed: it is stored as 0, and marking it as the user's
    // would make makeITunesItemInfo() report a rating of 0 instead of none. A rating of 80 without
    // the "Rating Computed" flag is the user's.
    track.ratingKind = rating && !exportFlag(dictionary, "Rating Computed") ? kRatingKindUser : kRatingKindComputed;
    track.podcast = exportFlag(dictionary, "Podcast");
    const bool hasVideo = exportFlag(dictionary, "Has Video") || exportFlag(dictionary, "Movie") ||
                          exportFlag(dictionary, "TV Show") || exportFlag(dictionary, "Music Video");
    track.videoKind = hasVideo ? kVideoKindMovie : kVideoKindNone;
    return track;
}

Result<std::shared_ptr<ITunesLibraryExportScripting>> ITunesLibraryExportScripting::open(const std::filesystem::path& exportFile,
                                                                                        const ITunesLibraryExportLimits& limits) {
    // The constructor is private, so std::make_shared cannot be used here. The handlers below
    // capture this local and others by reference and must not outlive the call.
    std::shared_ptr<ITunesLibraryExportScripting> scripting(new ITunesLibraryExportScripting(exportFile));
    ITunesLibraryExportReader::Handlers handlers;
    handlers.track = [&](const PropertyDictionary& dictionary) {
        // A later track with the same ID replaces the earlier one. A dictionary without a usable
        // ID is skipped and does not fail the whole read.
        if (auto track = trackFromExport(dictionary)) scripting->tracks_.insert_or_assign(track->id, std::move(*track));
        return true;
    };
    // Only what a scripting track holds is read of a track.
    handlers.keepTrackKey = [](const QString& key) { return exportTrackKeys().contains(key); };
    handlers.playlist = [&](const ITunesExportPlaylist& read) {
        const auto& dictionary = read.properties;
        Playlist playlist;
        // The key is the index this playlist is about to take, 0 for the first. Reordering or
        // erasing entries of playlists_ afterwards would make keys name the wrong playlists.
        playlist.scripting.key = static_cast<std::int64_t>(scripting->playlists_.size());
        playlist.scripting.name = exportText(dictionary.value("Name")).value_or("");
        playlist.scripting.persistentID = exportText(dictionary.value("Playlist Persistent ID")).value_or("");
        playlist.scripting.specialKind = exportFlag(dictionary, "Audiobooks") ? kSpecialKindAudiobooks : kSpecialKindNone;
        playlist.isLibrary = exportFlag(dictionary, "Master");
        playlist.trackIDs = read.trackIDs;
        scripting->playlists_.push_back(std::move(playlist));
        return true;
    };
    auto read = ITunesLibraryExportReader::read(exportFile, handlers, limits);
    if (!read) return read.error();
    // Items naming no track are no tracks of the playlist.
    for (auto& playlist : scripting->playlists_) {
        // Runs once the whole export is read, so a playlist may name tracks that appear after it.
        // With tracks 1 and 3 known, the items 1, 2, 3 become 1, 3; repeated items stay. The
        // unguarded tracks_.at(id) calls below would throw without this step.
        std::erase_if(playlist.trackIDs, [&](std::int64_t id) { return !scripting->tracks_.count(id); });
    }
    return scripting;
}

bool ITunesLibraryExportScripting::isRunning() const {
    struct stat info {};
    const bool running = ::stat(exportFile_.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(exportFile_.c_str(), R_OK) == 0;
    // The exchange stores the new state and fetches the old one atomically, so when several
    // threads notice the same change, only one of them sees the old value and notifies. The
    // initial -1 means no earlier check, so the first call records the state without notifying.
    const int previous = lastRunning_.exchange(running ? 1 : 0);
    if (previous != -1 && previous != (running ? 1 : 0)) runningDidChange(running);
    return running;
}

// There is a single source with key 0, so the methods that take a source ignore it.
std::vector<MusicScriptingSource> ITunesLibraryExportScripting::sources() const { return {MusicScriptingSource{0}}; }

std::vector<MusicScriptingPlaylist> ITunesLibraryExportScripting::playlistsOfKind(bool library) const {
    std::vector<MusicScriptingPlaylist> found;
    for (const auto& playlist : playlists_) {
        if (playlist.isLibrary == library) found.push_back(playlist.scripting);
    }
    return found;
}

std::vector<MusicScriptingPlaylist> ITunesLibraryExportScripting::libraryPlaylists(const MusicScriptingSource&) const {
    return playlistsOfKind(true);
}

std::vector<MusicScriptingPlaylist> ITunesLibraryExportScripting::userPlaylists(const MusicScriptingSource&) const {
    return playlistsOfKind(false);
}

// Resolves a caller's key to the stored playlist. A key out of range reports an error and gives
// null, which the callers turn into 0, an empty list or none. The pointer stays valid as long as
// this object, because playlists_ does not change after open().
const ITunesLibraryExportScripting::Playlist* ITunesLibraryExportScripting::playlist(const MusicScriptingPlaylist& playlist) const {
    if (playlist.key < 0 || static_cast<std::size_t>(playlist.key) >= playlists_.size()) {
        eventDidFail(Error(kOSStatusErrorDomain, -1728, "no such playlist"));
        return nullptr;
    }
    return &playlists_[static_cast<std::size_t>(playlist.key)];
}

std::int64_t ITunesLibraryExportScripting::trackCount(const MusicScriptingPlaylist& playlist) const {
    const auto* found = this->playlist(playlist);
    return found ? static_cast<std::int64_t>(found->trackIDs.size()) : 0;
}

std::int64_t ITunesLibraryExportScripting::fileTrackCount(const MusicScriptingPlaylist& playlist) const {
    const auto* found = this->playlist(playlist);
    if (!found) return 0;
    std::int64_t count = 0;
    // Counts entries, not distinct tracks: an ID listed twice in the playlist counts twice, just
    // as fileTracks() returns it twice.
    for (const auto id : found->trackIDs) count += tracks_.at(id).location ? 1 : 0;
    return count;
}

std::vector<MusicScriptingTrack> ITunesLibraryExportScripting::fileTracks(const MusicScriptingPlaylist& playlist) const {
    const auto* found = this->playlist(playlist);
    std::vector<MusicScriptingTrack> tracks;
    if (!found) return tracks;
    for (const auto id : found->trackIDs) {
        if (const auto& track = tracks_.at(id); track.location) tracks.push_back(track);
    }
    return tracks;
}

std::vector<MusicScriptingPlaylist> ITunesLibraryExportScripting::playlists(const MusicScriptingSource&) const {
    std::vector<MusicScriptingPlaylist> found;
    for (const auto& playlist : playlists_) found.push_back(playlist.scripting);
    return found;
}

std::optional<MusicScriptingTrack> ITunesLibraryExportScripting::trackWithID(const MusicScriptingPlaylist& playlist,
                                                                            std::int64_t id) const {
    // Membership is decided by the playlist's own list, so a track that exists in the library but
    // not in this playlist gives none. The search is linear in the playlist's length.
    const auto* found = this->playlist(playlist);
    if (!found || std::find(found->trackIDs.begin(), found->trackIDs.end(), id) == found->trackIDs.end()) return std::nullopt;
    return tracks_.at(id);
}

// Shared by the agent provider, which fails its future with it, and by refuseEdit(), which sends
// it to eventDidFail(), so both routes report the same error.
Error ITunesLibraryExportScripting::editRefusedError() {
    Error refused = makeError(FileServicesError::unableToOpenITunesBridge);
    refused.setInfo(Error::kLocalizedDescriptionKey, std::string("Music library items are never changed by this application."));
    return refused;
}

void ITunesLibraryExportScripting::deleteTrack(const MusicScriptingTrack&) { refuseEdit(); }

std::optional<MusicScriptingTrack> ITunesLibraryExportScripting::add(const std::vector<FileUrl>&, const MusicScriptingPlaylist&) {
    refuseEdit();
    return std::nullopt;
}

void ITunesLibraryExportScripting::duplicate(const MusicScriptingTrack&, const MusicScriptingPlaylist&) { refuseEdit(); }

void ITunesLibraryExportScripting::setValue(const MusicScriptingTrack&, const QString&, const QVariant&) { refuseEdit(); }

}  // namespace quorin
