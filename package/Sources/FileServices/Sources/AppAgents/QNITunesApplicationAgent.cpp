/*
 * Works with the music application's scripting side: it fetches file tracks with the playlists
 * that hold them, deletes a track, and puts a file back into its former playlists. The public
 * calls queue their work on the internal queue and hand result and error to a callback there.
 * Scripting calls run inside performBaseAction, whose probe tells a running action that a failure
 * was reported, so that it can stop early. Fetching and putting back both end in convertedTrack,
 * which checks the file on disk and leaves out a track whose file does not pass.
 */
#include "FileServices/Sources/AppAgents/QNITunesApplicationAgent.h"

#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "FileModel/Sources/ItemInfo/AudioInfo.h"
#include "FileModel/Sources/Node/NodeAttributesFromStat.h"
#include "FileModel/Sources/Node/NodeType.h"
#include "FileServices/Sources/AppAgents/ITunesTrackItemInfo.h"
#include "FileServices/Sources/FileServicesError.h"

namespace quorin {

namespace {

constexpr const char* kAgentLogAuthor = "QNITunesApplicationAgent";

bool isBookPlaylist(const MusicScriptingPlaylist& playlist) { return playlist.specialKind == kSpecialKindAudiobooks; }

// Turns success into an empty optional, the form in which the callbacks receive their error.
std::optional<Error> errorOf(const Result<void>& action) { return action.ok() ? std::nullopt : std::optional<Error>(action.error()); }

// The kinds whose files convertedTrack also reads as audio; for the others the file's attributes
// are enough.
bool isAudioKind(ITunesItemType type) {
    return type == ITunesItemType::track || type == ITunesItemType::podcast || type == ITunesItemType::audiobook;
}

}  // namespace

// One file track gathered during a fetch, with the playlists holding it in walk order.
struct QNITunesApplicationAgent::TrackInfo {
    MusicScriptingTrack track;
    std::vector<std::string> playlistIDs;
    // Mirrors playlistIDs for quick duplicate tests, while the vector keeps the order. Both change
    // together in addPlaylistID: adding A, B, A leaves A, B.
    std::unordered_set<std::string> playlistIDSet;
    // Taken from the playlist through which the record was made; playlists added later do not
    // change it.
    bool isBook = false;

    void addPlaylistID(const std::string& id) {
        if (playlistIDSet.insert(id).second) playlistIDs.push_back(id);
    }
};

QNITunesApplicationAgent::QNITunesApplicationAgent(std::shared_ptr<MusicScripting> app,
                                                   std::shared_ptr<const MusicLibraryLocation> location, Logger* logger)
    : QNScriptingBridgeApplicationAgent(std::move(app)),
      location_(location ? std::move(location) : MusicLibraryLocation::shared()),
      logger_(logger) {}

std::int64_t QNITunesApplicationAgent::unableToOpenBridgeErrorCode() const {
    return static_cast<std::int64_t>(FileServicesError::unableToOpenITunesBridge);
}

// The cast relies on the constructor, which accepts just a MusicScripting for the base to hold.
MusicScripting& QNITunesApplicationAgent::app() const { return static_cast<MusicScripting&>(*baseApp()); }

Logger& QNITunesApplicationAgent::logger() const { return logger_ ? *logger_ : Logger::instance(); }

bool QNITunesApplicationAgent::filterError(const Error& error) const {
    // Domain and code must both match: the same number in another domain answers true.
    return !error.is(kOSStatusErrorDomain, kFileNotFoundStatus);
}

void QNITunesApplicationAgent::fetchITunesTracks(std::shared_ptr<QNITunesApplicationAgentFetchingTracksDelegate> delegate,
                                                 std::function<bool()> canContinue, FetchCallback callback, FileFilter acceptsFile) {
    // Capturing self keeps the agent alive until the queued work has run, even if the caller lets
    // go of it at once; the delegate is held in the same way. The callback runs on the internal
    // queue.
    internalQueue()->execute([self = shared_from_this(), delegate = std::move(delegate), canContinue = std::move(canContinue),
                              callback = std::move(callback), acceptsFile = std::move(acceptsFile)] {
        std::optional<Error> error;
        auto tracks = self->fetchOnQueue(*delegate, canContinue, acceptsFile, error);
        callback(std::move(tracks), std::move(error));
    });
}

QNITunesApplicationAgent::Tracks QNITunesApplicationAgent::fetchOnQueue(QNITunesApplicationAgentFetchingTracksDelegate& delegate,
                                                                        const std::function<bool()>& canContinue,
                                                                        const FileFilter& acceptsFile, std::optional<Error>& error) {
    // Gathering order is kept so the conversion runs, and may stop, in a known order.
    std::vector<TrackInfo> infos;
    // Holds positions in infos rather than pointers, because a growing vector moves its elements.
    std::unordered_map<std::int64_t, std::size_t> infoByDatabaseID;

    auto walked = performBaseAction([&](const ErrorProbe& probe) {
        // Stopping through this check just returns from the action. When canContinue caused the
        // stop, no error is set by it, and what was gathered goes on to the conversion loop.
        const auto check = [&] { return canContinue() && !probe(); };
        auto& app = this->app();
        const auto sources = app.sources();

        std::int64_t libraryTracks = 0;
        std::int64_t userTracks = 0;
        for (const auto& source : sources) {
            for (const auto& playlist : app.libraryPlaylists(source)) libraryTracks += app.fileTrackCount(playlist);
            for (const auto& playlist : app.userPlaylists(source)) userTracks += app.fileTrackCount(playlist);
        }
        // Library tracks count twice because they are reported once in the walk and again on
        // conversion. A library playlist of 100 distinct tracks and user playlists with 30 entries
        // give 230: 100 and 30 in the walk, then 100 converted.
        delegate.agentDidCountTracks(*this, 2 * libraryTracks + userTracks);

        for (const auto& source : sources) {
            if (!check()) return;
            const auto libraryPlaylists = app.libraryPlaylists(source);
            for (const auto& playlist : libraryPlaylists) {
                if (!check()) return;
                const bool isBook = isBookPlaylist(playlist);
                for (auto& track : app.fileTracks(playlist)) {
                    if (!check()) return;
                    // Copied now, since the track may be moved into its record before the report
                    // below needs the location.
                    const auto location = track.location;
                    const auto found = infoByDatabaseID.find(track.databaseID);
                    if (found != infoByDatabaseID.end()) {
                        infos[found->second].addPlaylistID(playlist.persistentID);
                    } else {
                        // The size before the push_back is the index the new record will get: with
                        // 3 records stored, the fourth is filed under 3.
                        infoByDatabaseID.emplace(track.databaseID, infos.size());
                        TrackInfo info{std::move(track), {}, {}, isBook};
                        info.addPlaylistID(playlist.persistentID);
                        infos.push_back(std::move(info));
                    }
                    delegate.agentDidProcessTrackWithURL(*this, location);
                }
            }
            if (!check()) return;
            for (const auto& playlist : app.userPlaylists(source)) {
                // A user playlist named "Music" with as many tracks as the library playlist is
                // taken to mirror it and is not walked, so its ID is not recorded on the tracks.
                // With 500 tracks in both it is skipped; with 499 against 500 it is walked like
                // the others.
                if (playlist.name == "Music") {
                    // The comparison below needs exactly one library playlist. A count of 0 throws
                    // as well, so front() has an element to return.
                    if (libraryPlaylists.size() != 1) {
                        throw std::logic_error(
                            "Library playlist is the Library itself, and we don't expect there to be multiple library playlists, count: " +
                            std::to_string(libraryPlaylists.size()));
                    }
                    if (app.trackCount(playlist) == app.trackCount(libraryPlaylists.front())) {
                        // Reports the file tracks, the number counted for this playlist in
                        // userTracks, so that progress still adds up to the announced total.
                        delegate.agentDidSkipProcessingTracks(*this, app.fileTrackCount(playlist));
                        continue;
                    }
                }
                if (!check()) return;
                for (const auto& track : app.fileTracks(playlist)) {
                    if (!check()) return;
                    // A track no library playlist holds has no record and is passed over.
                    if (const auto found = infoByDatabaseID.find(track.databaseID); found != infoByDatabaseID.end()) {
                        infos[found->second].addPlaylistID(playlist.persistentID);
                    }
                    delegate.agentDidProcessTrackWithURL(*this, track.location);
                }
            }
        }
    });
    // A failed walk does not discard the records: the tracks found so far are still converted and
    // returned next to the error.
    if (!walked) error = walked.error();

    Tracks tracks;
    for (const auto& info : infos) {
        // Asked before the conversion but acted on after it: the record at hand is still converted
        // and reported, then the loop ends.
        const bool goOn = canContinue();
        // The library names any file it likes: one outside what is scanned is not even looked at.
        const bool accepted = !acceptsFile || (info.track.location && acceptsFile(*info.track.location));
        auto converted = accepted ? convertedTrack(info) : nullptr;
        // Reported for refused and failed tracks too, without a URL, because the announced total
        // counts a conversion for them.
        delegate.agentDidProcessTrackWithURL(*this, converted ? std::optional(converted->url()) : std::nullopt);
        if (converted) tracks.push_back(std::move(converted));
        if (!goOn) break;
    }
    return tracks;
}

void QNITunesApplicationAgent::deleteTrack(std::int64_t trackID, DeleteCallback callback) {
    internalQueue()->execute([self = shared_from_this(), trackID, callback = std::move(callback)] {
        std::optional<Error> error;
        const bool deleted = self->deleteOnQueue(trackID, error);
        callback(deleted, std::move(error));
    });
}

// Search and deletion are separate actions. The search ends at the first library playlist that has
// the track; if none has it the answer is false, with an error just when the search itself
// reported one.
bool QNITunesApplicationAgent::deleteOnQueue(std::int64_t trackID, std::optional<Error>& error) {
    std::optional<MusicScriptingTrack> track;
    const auto searched = performBaseAction([&](const ErrorProbe& probe) {
        auto& app = this->app();
        for (const auto& source : app.sources()) {
            for (const auto& playlist : app.libraryPlaylists(source)) {
                if (probe()) return;
                track = app.trackWithID(playlist, trackID);
                if (track) return;
            }
        }
    });
    error = errorOf(searched);
    if (!track) return false;
    const auto deleted = performBaseAction([&](const ErrorProbe&) { app().deleteTrack(*track); });
    // An error from the search is kept over one from the deletion, while the return value depends
    // on the deletion alone.
    if (!error) error = errorOf(deleted);
    return deleted.ok();
}

void QNITunesApplicationAgent::putBackTrack(FileUrl url, ITunesItemInfoPtr itemInfo, PutBackCallback callback) {
    internalQueue()->execute([self = shared_from_this(), url = std::move(url), itemInfo = std::move(itemInfo),
                              callback = std::move(callback)] {
        std::optional<Error> error;
        // Without the saved info there are no playlists to go back into.
        auto track = itemInfo ? self->putBackOnQueue(url, *itemInfo, error) : nullptr;
        callback(std::move(track), std::move(error));
    });
}

QNITunesApplicationAgent::PlaylistsByID QNITunesApplicationAgent::playlistsFromPlaylistIDs(const std::vector<std::string>& ids,
                                                                                         std::optional<Error>& error) {
    std::unordered_map<std::string, MusicScriptingPlaylist> byID;
    const auto mapped = performBaseAction([&](const ErrorProbe& probe) {
        auto& app = this->app();
        // False once the probe reports a failure.
        const auto take = [&](const std::vector<MusicScriptingPlaylist>& playlists) {
            for (const auto& playlist : playlists) {
                if (probe()) return false;
                // The first entry for an ID stays. Library playlists are taken first within a
                // source, so one that appears in both lists keeps the form it had there.
                byID.try_emplace(playlist.persistentID, playlist);
            }
            return true;
        };
        for (const auto& source : app.sources()) {
            if (probe()) return;
            if (!take(app.libraryPlaylists(source)) || !take(app.playlists(source))) return;
        }
    });
    error = errorOf(mapped);
    if (byID.empty()) return {};

    PlaylistsByID wanted;
    const auto picked = performBaseAction([&](const ErrorProbe& probe) {
        std::unordered_set<std::string> taken;
        // The answer follows the order of ids, not the application's: with A, B and C known, the
        // ids C, A, C, X give C, A. The order counts because putBackOnQueue tries to add the file
        // to the first one.
        for (const auto& id : ids) {
            if (probe()) return;
            const auto found = byID.find(id);
            if (found != byID.end() && taken.insert(id).second) wanted.emplace_back(id, found->second);
        }
    });
    error = errorOf(picked);
    return wanted;
}

// The file is added once, to the first playlist that takes it, and that track is then duplicated
// into the rest. If P1 yields no track, P2 gets the file and P3 a duplicate, and the result lists
// P2 and P3. Without playlists nothing is added and the answer is null.
ConvertedITunesFileTrackPtr QNITunesApplicationAgent::putBackOnQueue(const FileUrl& url, const ITunesItemInfo& itemInfo,
                                                                      std::optional<Error>& error) {
    const auto playlists = playlistsFromPlaylistIDs(itemInfo.playlistIDs(), error);
    std::optional<TrackInfo> added;
    for (const auto& [id, playlist] : playlists) {
        const auto done = performBaseAction([&, &id = id, &playlist = playlist](const ErrorProbe& probe) {
            auto& app = this->app();
            if (added) {
                app.duplicate(added->track, playlist);
                // A playlist the track did not go into is not recorded as one of its playlists.
                if (!probe()) added->addPlaylistID(id);
                return;
            }
            auto track = app.add({url}, playlist);
            if (!track) return;
            // Kept at once: a failure below must not make the next playlist add the file again.
            added = TrackInfo{std::move(*track), {}, {}, isBookPlaylist(playlist)};
            added->addPlaylistID(id);
            const auto& properties = itemInfo.propertiesForReimport();
            for (auto property = properties.cbegin(); property != properties.cend(); ++property) {
                app.setValue(added->track, property.key(), property.value());
            }
            // The record held here dates from before the properties were set, so it is read again
            // for the conversion below. When no track comes back, the earlier record stays.
            if (auto fresh = app.trackWithID(playlist, added->track.id)) added->track = std::move(*fresh);
        });
        error = errorOf(done);
    }
    return added ? convertedTrack(*added) : nullptr;
}

// Answers null for a track to be left out. A missing location, bookmark or set of attributes does
// so silently; a failed attribute or audio read is logged first.
ConvertedITunesFileTrackPtr QNITunesApplicationAgent::convertedTrack(const TrackInfo& info) const {
    // The bookmarked form carries the access the file's later readers need.
    const auto bookmarked = info.track.location ? info.track.location->bookmarkedURL() : std::nullopt;
    if (!bookmarked) return nullptr;
    const FileUrl& url = *bookmarked;
    auto itemInfo = makeITunesItemInfo(info.track, info.playlistIDs, info.isBook);

    auto stated = readStatedNodeAttributes(url.path(), fs::ProcessCredentials::current());
    if (!stated) {
        logger().logError(stated.error(), kAgentLogAuthor, std::string("iTunes item file system node fetching"), url.path());
        return nullptr;
    }
    if (!stated->attributes) return nullptr;
    const auto& attributes = *stated->attributes;

    if (isAudioKind(itemInfo->type())) {
        // Ties the audio read to the file whose attributes were just taken: device and inode
        // identify the file, the size and the two times its state.
        fileio::ExpectedIdentity identity;
        identity.device = stated->stat.identity.device;
        identity.inode = stated->stat.identity.inode;
        identity.size = attributes.exactSize();
        identity.modificationTimeNs = attributes.modificationTime();
        identity.statusChangeTimeNs = attributes.statusChangeTime();
        // The facts are not kept: reading them shows the file is the audio the library says it is.
        auto audio = AudioInfo::read(url, identity);
        if (!audio) {
            logger().logError(audio.error(), kAgentLogAuthor, std::string("Audio info fetching"), url.path());
            return nullptr;
        }
    }
    // The identifier carries track.id, the number trackWithID looks up when deleting; databaseID
    // serves just to merge records during a fetch.
    return std::make_shared<const ConvertedITunesFileTrack>(
        std::make_shared<QNITunesLibraryItemIdentifier>(info.track.id), std::move(itemInfo), url, stated->attributes);
}

}  // namespace quorin
