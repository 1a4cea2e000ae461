#pragma once
// QNITunesApplicationAgent: drives the Music application (iTunes before it) through guarded
// actions over its scripting side (MusicScripting), to list every file track of the current
// library with the playlists holding it, to delete a track and to put a removed track's file back
// into its playlists. Where the library lives is answered without asking the application, from
// MusicLibraryLocation::shared().
//
// Fetching tracks (fetchITunesTracks; runs on internalQueue, calls back there):
// 1. One guarded action walks the sources. It first reports 2L + U progress steps (L: file tracks
//    of all library playlists, U: of all user playlists; library tracks are reported once in the
//    walk and once in the conversion). Each library playlist's file tracks are gathered by
//    database ID, the first library playlist met fixing a track's proxy and its book flag (an
//    audiobooks playlist); user playlists only add their persistent IDs to tracks already
//    gathered (in walk order, each once). A user playlist named exactly "Music" that is the
//    library itself (one library playlist with as many tracks) is skipped and reported as skipped;
//    named "Music" while the source has not exactly one library playlist, it is an inconsistency:
//    the action ends with the agents' error -31099. Between calls the walk asks canContinue and
//    the probe; either ends it.
// 2. The gathered tracks are converted in gathering order, canContinue asked before each: when it
//    says no, the track at hand is still converted and the conversion stops. A track's item info
//    follows its properties; its file's attributes come from one statx and, for the audio kinds,
//    its audio facts must read from that same file (the statx's identity is checked on opening);
//    a track without a file, a file that cannot be stated or read as audio gives no track (the
//    last two logged with the jobs "iTunes item file system node fetching" and "Audio info
//    fetching"). Each conversion is reported as one step.
// 3. The callback receives the converted tracks and the walk's error, if any.
//
// Deleting a track (deleteTrack; runs on internalQueue, calls back there):
// 1. One guarded action looks, in every source's library playlists in order, for the track of the
//    id; the first found ends the search, as does a failed call.
// 2. A found track is deleted in a second guarded action; its outcome is the answer. No track
//    found: false (with no error when the search did not fail either).
// 3. The error handed back is the search's when it failed, else the deletion's.
//
// Putting a track back (putBackTrack; runs on internalQueue, calls back there). Each guarded action
// sets the operation's error, so the one handed back is the last action's:
// 1. One guarded action maps persistent IDs to playlists: per source its library playlists, then
//    all its playlists; the first playlist of an ID stays. A second one picks, in the info's
//    order, the playlists of the info's IDs (each ID once). None of them exists: no track,
//    nothing added.
// 2. One guarded action per picked playlist: the first that answers a new track gets the file
//    (add); the info's reimport properties are then set on the new track one by one and the track
//    is read again. Every later playlist gets the track duplicated into it, and its ID is recorded
//    only when that succeeded. A failing action does not stop the loop: the next playlist tries
//    again (adding, while nothing was added).
// 3. The answer is the new track converted as a fetch converts it (step 2 above), with the IDs of
//    the playlists it went into; none when no track was added.
//
// Error filter: a failed call with "file not found" (kFileNotFoundStatus) is ignored.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FileModel/Sources/ItemInfo/ConvertedITunesFileTrack.h"
#include "FileServices/Sources/AppAgents/MusicScripting.h"
#include "FileServices/Sources/AppAgents/QNScriptingBridgeApplicationAgent.h"
#include "FileServices/Sources/Walk/MusicLibraryLocation.h"
#include "SpecificTools/Sources/Logging/Logger.h"

namespace quorin {

class QNITunesApplicationAgent;

class QNITunesApplicationAgentFetchingTracksDelegate {
public:
    virtual ~QNITunesApplicationAgentFetchingTracksDelegate() = default;
    virtual void agentDidCountTracks(QNITunesApplicationAgent& agent, std::int64_t count) = 0;
    virtual void agentDidProcessTrackWithURL(QNITunesApplicationAgent& agent, const std::optional<FileUrl>& url) = 0;
    virtual void agentDidSkipProcessingTracks(QNITunesApplicationAgent& agent, std::int64_t count) = 0;
};

class QNITunesApplicationAgent final : public QNScriptingBridgeApplicationAgent,
                                       public std::enable_shared_from_this<QNITunesApplicationAgent> {
public:
    using Tracks = std::vector<ConvertedITunesFileTrackPtr>;
    using FetchCallback = std::function<void(Tracks tracks, std::optional<Error> error)>;
    using DeleteCallback = std::function<void(bool deleted, std::optional<Error> error)>;
    using PutBackCallback = std::function<void(ConvertedITunesFileTrackPtr track, std::optional<Error> error)>;

    // `location`: where the library lives (MusicLibraryLocation::shared() when null); `logger`:
    // the shared logger when null.
    QNITunesApplicationAgent(std::shared_ptr<MusicScripting> app, std::shared_ptr<const MusicLibraryLocation> location = nullptr,
                             Logger* logger = nullptr);

    std::string bundleIdentifierOfApplication() const override { return location_->bundleIdentifierOfApplication(); }
    std::int64_t unableToOpenBridgeErrorCode() const override;
    bool isAppleMusic() const { return location_->isAppleMusic(); }
    std::optional<std::string> pathOfCurrentITunesLibrary() const { return location_->pathOfCurrentITunesLibrary(); }
    std::optional<FileUrl> urlOfMediaFolderLocation() const { return location_->urlOfMediaFolderLocation(); }

    // Returns at once; the delegate, canContinue and the callback are called on internalQueue and
    // must not wait for it.
    // `acceptsFile`, when given, is asked of each gathered track's file before anything of the
    // file is looked at: a file it refuses (outside the scan location) gives no track and is never
    // stated or opened.
    using FileFilter = std::function<bool(const FileUrl& file)>;
    void fetchITunesTracks(std::shared_ptr<QNITunesApplicationAgentFetchingTracksDelegate> delegate,
                           std::function<bool()> canContinue, FetchCallback callback, FileFilter acceptsFile = {});

    // Both return at once; the callback is called on internalQueue and must not wait for it.
    void deleteTrack(std::int64_t trackID, DeleteCallback callback);
    // `url`: the track's file; `itemInfo`: the info saved when the track was deleted.
    void putBackTrack(FileUrl url, ITunesItemInfoPtr itemInfo, PutBackCallback callback);

    bool filterError(const Error& error) const override;

private:
    struct TrackInfo;
    using PlaylistsByID = std::vector<std::pair<std::string, MusicScriptingPlaylist>>;

    Tracks fetchOnQueue(QNITunesApplicationAgentFetchingTracksDelegate& delegate, const std::function<bool()>& canContinue,
                        const FileFilter& acceptsFile, std::optional<Error>& error);
    bool deleteOnQueue(std::int64_t trackID, std::optional<Error>& error);
    ConvertedITunesFileTrackPtr putBackOnQueue(const FileUrl& url, const ITunesItemInfo& itemInfo, std::optional<Error>& error);
    // The existing playlists of the IDs, in the IDs' order.
    PlaylistsByID playlistsFromPlaylistIDs(const std::vector<std::string>& ids, std::optional<Error>& error);
    ConvertedITunesFileTrackPtr convertedTrack(const TrackInfo& info) const;
    MusicScripting& app() const;
    Logger& logger() const;

    const std::shared_ptr<const MusicLibraryLocation> location_;
    Logger* const logger_;
};

}  // namespace quorin
