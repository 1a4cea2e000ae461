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

bool isAudioKind(ITunesItemType type) {
    return type == ITunesItemType::track || type == ITunesItemType::podcast || type == ITunesItemType::audiobook;
}

}  // namespace

// One file track gathered during a fetch, with the playlists holding it in walk order.
struct QNITunesApplicationAgent::TrackInfo {
    MusicScriptingTrack track;
    std::vector<std::string> playlistIDs;
    std::unordered_set<std::string> playlistIDSet;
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

MusicScripting& QNITunesApplicationAgent::app() const { return static_cast<MusicScripting&>(*baseApp()); }

Logger& QNITunesApplicationAgent::logger() const { return logger_ ? *logger_ : Logger::instance(); }

bool QNITunesApplicationAgent::filterError(const Error& error) const {
    return !error.is(kOSStatusErrorDomain, kFileNotFoundStatus);
}

void QNITunesApplicationAgent::fetchITunesTracks(std::shared_ptr<QNITunesApplicationAgentFetchingTracksDelegate> delegate,
                                                 std::function<bool()> canContinue, FetchCallback callback) {
    internalQueue()->execute([self = shared_from_this(), delegate = std::move(delegate), canContinue = std::move(canContinue),
                              callback = std::move(callback)] {
        std::optional<Error> error;
        auto tracks = self->fetchOnQueue(*delegate, canContinue, error);
        callback(std::move(tracks), std::move(error));
    });
}

QNITunesApplicationAgent::Tracks QNITunesApplicationAgent::fetchOnQueue(QNITunesApplicationAgentFetchingTracksDelegate& delegate,
                                                                        const std::function<bool()>& canContinue,
                                                                        std::optional<Error>& error) {
    // Gathering order is kept so the conversion runs, and may stop, in a known order.
    std::vector<TrackInfo> infos;
    std::unordered_map<std::int64_t, std::size_t> infoByDatabaseID;

    auto walked = performBaseAction([&](const ErrorProbe& probe) {
        const auto check = [&] { return canContinue() && !probe(); };
        auto& app = this->app();
        const auto sources = app.sources();

        std::int64_t libraryTracks = 0;
        std::int64_t userTracks = 0;
        for (const auto& source : sources) {
            for (const auto& playlist : app.libraryPlaylists(source)) libraryTracks += app.fileTrackCount(playlist);
            for (const auto& playlist : app.userPlaylists(source)) userTracks += app.fileTrackCount(playlist);
        }
        delegate.agentDidCountTracks(*this, 2 * libraryTracks + userTracks);

        for (const auto& source : sources) {
            if (!check()) return;
            const auto libraryPlaylists = app.libraryPlaylists(source);
            for (const auto& playlist : libraryPlaylists) {
                if (!check()) return;
                const bool isBook = playlist.specialKind == kSpecialKindAudiobooks;
                for (auto& track : app.fileTracks(playlist)) {
                    if (!check()) return;
                    const auto location = track.location;
                    const auto found = infoByDatabaseID.find(track.databaseID);
                    if (found != infoByDatabaseID.end()) {
                        infos[found->second].addPlaylistID(playlist.persistentID);
                    } else {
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
                if (playlist.name == "Music") {
                    if (libraryPlaylists.size() != 1) {
                        throw std::logic_error(
                            "Library playlist is the Library itself, and we don't expect there to be multiple library playlists, count: " +
                            std::to_string(libraryPlaylists.size()));
                    }
                    if (app.trackCount(playlist) == app.trackCount(libraryPlaylists.front())) {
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
    if (!walked) error = walked.error();

    Tracks tracks;
    for (const auto& info : infos) {
        const bool goOn = canContinue();
        auto converted = convertedTrack(info);
        delegate.agentDidProcessTrackWithURL(*this, converted ? std::optional(converted->url()) : std::nullopt);
        if (converted) tracks.push_back(std::move(converted));
        if (!goOn) break;
    }
    return tracks;
}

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
    return std::make_shared<const ConvertedITunesFileTrack>(
        std::make_shared<QNITunesLibraryItemIdentifier>(info.track.id), std::move(itemInfo), url, stated->attributes);
}

}  // namespace quorin
