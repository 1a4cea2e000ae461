/*
 * Models scripting calls over two linked tables: tracks by ID, and playlists that list track IDs,
 * grouped by source. Each scripted call passes one gate that can notify, throw or report a failure
 * before the tables are touched; successful changes are logged as text that tests can compare. A
 * mutex-guarded delegate records agent events in the same textual style. The free functions at the
 * end produce audio files, export XML and file URLs for tests that read a library from disk
 * instead.
 */
#pragma once
// Music/iTunes libraries for the agent and library-enumeration tests, made by the tests
// themselves: an in-memory scripting double of the Music application, a small export writer, and
// real audio files built by the audio layer's fixtures.

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FileServices/Sources/AppAgents/MusicScripting.h"
#include "FileServices/Sources/AppAgents/QNITunesApplicationAgent.h"
#include "platform/audio/tests/AudioFixtures.h"

namespace musictest {

using namespace quorin;

// The Music application as a test scripts it: sources of playlists over a table of tracks, and
// the library changes carried out on those tables. `failOn` makes the named call ("sources",
// "libraryPlaylists", "userPlaylists", "playlists", "trackCount", "fileTrackCount", "fileTracks",
// "trackWithID", "delete", "add", "duplicate", "setValue") report an error each time, changing
// nothing; `throwOn` makes it throw. `onCall` hears every call's name first (a test may hold the
// agent's queue there). `changes` lists the changes done: "delete <id>", "add <file name> to
// <playlist ID>", "duplicate <id> to <playlist ID>", "set <id> <key path>".
class InMemoryMusicScripting final : public MusicScripting {
public:
    struct Playlist {
        MusicScriptingPlaylist scripting;
        bool isLibrary = false;
        std::vector<std::int64_t> trackIDs;
        std::int64_t otherTracks = 0;  // tracks that are no file tracks
    };

    // IDs listed in a playlist must be keys here: fileTracks() and trackWithID() look them up with
    // at(), which throws std::out_of_range for a missing one.
    std::map<std::int64_t, MusicScriptingTrack> tracks;
    // Starts with one empty source, because addPlaylist() writes to the front of this list. A
    // source's key is its index here.
    std::vector<std::vector<Playlist>> sourcePlaylists{{}};
    std::map<std::string, Error> failOn;
    std::string throwOn;
    std::function<void(const std::string& call)> onCall;
    std::vector<std::string> changes;

    // Adds a playlist to the first source; its key is its position there.
    Playlist& addPlaylist(std::string name, bool isLibrary, std::vector<std::int64_t> trackIDs,
                          FourCharCode specialKind = kSpecialKindNone) {
        // The size before the push gives both key and persistent ID: the first playlist gets 0 and
        // "PL0", the next 1 and "PL1". Playlists put straight into another source need IDs of
        // their own, since find() searches all sources by persistent ID.
        auto& playlists = sourcePlaylists.front();
        Playlist playlist;
        playlist.scripting = {static_cast<std::int64_t>(playlists.size()), std::move(name),
                              "PL" + std::to_string(playlists.size()), specialKind};
        playlist.isLibrary = isLibrary;
        playlist.trackIDs = std::move(trackIDs);
        playlists.push_back(std::move(playlist));
        // The reference points into a vector, so another addPlaylist() call may leave it dangling;
        // finish with it before adding more.
        return playlists.back();
    }

    void setRunning(bool running) {
        // The flag changes before the notification, so an observer that asks isRunning() already
        // sees the new state.
        running_ = running;
        runningDidChange(running);
    }
    bool isRunning() const override { return running_; }

    std::vector<MusicScriptingSource> sources() const override {
        // A failing call has already reported its error inside call(); the empty list is just the
        // value handed back with it.
        if (!call("sources")) return {};
        std::vector<MusicScriptingSource> found;
        for (std::size_t i = 0; i < sourcePlaylists.size(); ++i) found.push_back({static_cast<std::int64_t>(i)});
        return found;
    }
    std::vector<MusicScriptingPlaylist> libraryPlaylists(const MusicScriptingSource& source) const override {
        return playlistsOf(source, true, "libraryPlaylists");
    }
    std::vector<MusicScriptingPlaylist> userPlaylists(const MusicScriptingSource& source) const override {
        return playlistsOf(source, false, "userPlaylists");
    }
    std::int64_t trackCount(const MusicScriptingPlaylist& playlist) const override {
        if (!call("trackCount")) return 0;
        const auto& found = find(playlist);
        // With three IDs and otherTracks at 2 this gives 5, while fileTrackCount() gives 3, so a
        // test can make the two counts differ.
        return static_cast<std::int64_t>(found.trackIDs.size()) + found.otherTracks;
    }
    std::int64_t fileTrackCount(const MusicScriptingPlaylist& playlist) const override {
        if (!call("fileTrackCount")) return 0;
        return static_cast<std::int64_t>(find(playlist).trackIDs.size());
    }
    std::vector<MusicScriptingTrack> fileTracks(const MusicScriptingPlaylist& playlist) const override {
        if (!call("fileTracks")) return {};
        std::vector<MusicScriptingTrack> found;
        // Tracks are copied in playlist order, and an ID listed twice yields its track twice.
        for (auto id : find(playlist).trackIDs) found.push_back(tracks.at(id));
        return found;
    }

    std::vector<MusicScriptingPlaylist> playlists(const MusicScriptingSource& source) const override {
        if (!call("playlists")) return {};
        std::vector<MusicScriptingPlaylist> found;
        for (const auto& playlist : sourcePlaylists.at(static_cast<std::size_t>(source.key))) found.push_back(playlist.scripting);
        return found;
    }
    std::optional<MusicScriptingTrack> trackWithID(const MusicScriptingPlaylist& playlist, std::int64_t id) const override {
        if (!call("trackWithID")) return std::nullopt;
        const auto& ids = find(playlist).trackIDs;
        // Membership in the playlist is checked before the table, so a track that exists only in
        // other playlists is not found.
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) return std::nullopt;
        return tracks.at(id);
    }

    void deleteTrack(const MusicScriptingTrack& track) override {
        if (!call("delete")) return;
        // The track leaves the table and each playlist of every source together; an ID left behind
        // would make a later fileTracks() throw.
        tracks.erase(track.id);
        for (auto& playlists : sourcePlaylists) {
            for (auto& playlist : playlists) std::erase(playlist.trackIDs, track.id);
        }
        changes.push_back("delete " + std::to_string(track.id));
    }
    // The new track goes into the source's first library playlist too, as into the application's library.
    std::optional<MusicScriptingTrack> add(const std::vector<FileUrl>& files, const MusicScriptingPlaylist& playlist) override {
        // call() comes first, so hooks and failures apply even to an empty file list. Only the
        // first file of a longer list is added.
        if (!call("add") || files.empty()) return std::nullopt;
        // The map is ordered, so the last key is the highest: with IDs 1, 2 and 5 the new track
        // gets 6. Deleting the highest track frees its ID for the next one.
        const std::int64_t id = tracks.empty() ? 1 : tracks.rbegin()->first + 1;
        auto track = trackAt(id, files.front().path());
        tracks[id] = track;
        auto& target = findMutable(playlist);
        target.trackIDs.push_back(id);
        for (auto& playlists : sourcePlaylists) {
            // Comparing addresses picks out the one source that holds the target. Only ID lists
            // grow in this method, so the playlists themselves don't move and the target reference
            // stays valid.
            const bool holdsTarget = std::any_of(playlists.begin(), playlists.end(), [&](const Playlist& p) { return &p == &target; });
            const auto library = std::find_if(playlists.begin(), playlists.end(), [](const Playlist& p) { return p.isLibrary; });
            // When the target is itself the first library playlist the ID is already in it, and a
            // second push would count the track twice.
            if (holdsTarget && library != playlists.end() && &*library != &target) library->trackIDs.push_back(id);
        }
        changes.push_back("add " + files.front().path().filename().native() + " to " + playlist.persistentID);
        return track;
    }
    void duplicate(const MusicScriptingTrack& track, const MusicScriptingPlaylist& playlist) override {
        if (!call("duplicate")) return;
        // No check for an ID that is already there: duplicating into the same playlist twice lists
        // the track twice.
        findMutable(playlist).trackIDs.push_back(track.id);
        changes.push_back("duplicate " + std::to_string(track.id) + " to " + playlist.persistentID);
    }
    void setValue(const MusicScriptingTrack& track, const QString& keyPath, const QVariant& value) override {
        if (!call("setValue")) return;
        // Only the property map is written; plain fields such as name keep their values even if
        // the key path refers to them. An unknown ID throws before anything is logged.
        tracks.at(track.id).properties.insert(keyPath, value);
        changes.push_back("set " + std::to_string(track.id) + " " + keyPath.toStdString());
    }

    // Derives everything from the ID so that expected values are easy to state: ID 3 gives
    // database ID 1003 and the name "Track 3". The file is not opened and need not exist.
    static MusicScriptingTrack trackAt(std::int64_t id, const std::filesystem::path& file) {
        MusicScriptingTrack track;
        track.id = id;
        track.databaseID = 1000 + id;
        track.location = FileUrl(file);
        track.name = "Track " + std::to_string(id);
        track.duration = 1.0;
        track.bitRate = 128;
        track.videoKind = kVideoKindNone;
        return track;
    }

private:
    // Gate for the scripted calls. The order matters: onCall hears the call even if it then throws
    // or fails, and throwOn wins over failOn for the same name. A false result means the error has
    // been reported and the caller must return without changing anything.
    bool call(const std::string& name) const {
        if (onCall) onCall(name);
        if (throwOn == name) throw std::runtime_error("scripting call " + name + " threw");
        if (const auto failure = failOn.find(name); failure != failOn.end()) {
            eventDidFail(failure->second);
            return false;
        }
        return true;
    }
    std::vector<MusicScriptingPlaylist> playlistsOf(const MusicScriptingSource& source, bool library, const std::string& name) const {
        if (!call(name)) return {};
        std::vector<MusicScriptingPlaylist> found;
        // The key is used as an index with at(), so a source that does not exist throws instead of
        // reading as empty.
        for (const auto& playlist : sourcePlaylists.at(static_cast<std::size_t>(source.key))) {
            if (playlist.isLibrary == library) found.push_back(playlist.scripting);
        }
        return found;
    }
    const Playlist& find(const MusicScriptingPlaylist& playlist) const {
        for (const auto& playlists : sourcePlaylists) {
            for (const auto& candidate : playlists) {
                if (candidate.scripting.persistentID == playlist.persistentID) return candidate;
            }
        }
        // A playlist the double does not hold is a mistake in the test, so it throws and does not
        // pass for an empty playlist.
        throw std::logic_error("unknown playlist");
    }
    // Reuses the const search. The playlists belong to this non-const object, so casting the const
    // away and writing to them is well defined.
    Playlist& findMutable(const MusicScriptingPlaylist& playlist) { return const_cast<Playlist&>(find(playlist)); }

    // Atomic, so one thread can read the state while another calls setRunning().
    std::atomic<bool> running_{true};
};

// A short MPEG audio file the audio layer reads (tags and frames built byte by byte).
inline std::string audioFileBytes(const std::string& title, std::uint8_t seed = 1) {
    namespace fx = quorin::audio::fixtures;
    // The tag with title and artist comes first, followed by 40 frames; a different seed lets
    // files with the same title differ in their audio part.
    return fx::id3v2Tag({{"TIT2", title}, {"TPE1", "Artist"}}) + fx::mp3Frames(40, seed);
}

inline std::filesystem::path writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file can be read as soon as the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

inline MusicScriptingTrack trackAt(std::int64_t id, const std::filesystem::path& file) { return InMemoryMusicScripting::trackAt(id, file); }

// What the agent reported to its delegate, in order, as text: "count 8", "track <path>|none",
// "skip 3".
class RecordingDelegate final : public QNITunesApplicationAgentFetchingTracksDelegate {
public:
    void agentDidCountTracks(QNITunesApplicationAgent&, std::int64_t count) override { add("count " + std::to_string(count)); }
    void agentDidProcessTrackWithURL(QNITunesApplicationAgent&, const std::optional<FileUrl>& url) override {
        // A track without a URL is still recorded, as "track none", so the number of events
        // matches the number of callbacks.
        add(url ? "track " + url->path().native() : "track none");
    }
    void agentDidSkipProcessingTracks(QNITunesApplicationAgent&, std::int64_t count) override { add("skip " + std::to_string(count)); }

    std::vector<std::string> events() const {
        // Returns a copy made under the lock, so a test can look through it while callbacks go on
        // adding events.
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    // Mutable so that the const events() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// A library export written as the Music application writes it, for the tracks given.
struct ExportTrack {
    std::int64_t id = 0;
    std::string location;  // a file URL
    std::string name;
    std::string extraKeys;  // more <key>…</key><value/> pairs
};
struct ExportPlaylist {
    std::string name;
    std::string persistentID;
    bool master = false;
    std::vector<std::int64_t> trackIDs;
};

// Values go into the XML as they are: names and locations must already be escaped, and extraKeys
// must be complete key and value pairs. The doctype is a parameter so that a test can replace or
// drop it. Tracks and playlists appear in the order given.
inline std::string exportXML(const std::vector<ExportTrack>& tracks, const std::vector<ExportPlaylist>& playlists = {},
                             const std::string& doctype =
                                 R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">)") {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" << doctype << "\n<plist version=\"1.0\">\n<dict>\n";
    xml << "\t<key>Major Version</key><integer>1</integer>\n\t<key>Date</key><date>2020-05-01T10:00:00Z</date>\n";
    xml << "\t<key>Tracks</key>\n\t<dict>\n";
    for (const auto& track : tracks) {
        // The track ID is written twice, as the key of the entry and as a value inside it.
        xml << "\t\t<key>" << track.id << "</key>\n\t\t<dict>\n\t\t\t<key>Track ID</key><integer>" << track.id << "</integer>\n"
            << "\t\t\t<key>Name</key><string>" << track.name << "</string>\n"
            << "\t\t\t<key>Location</key><string>" << track.location << "</string>\n"
            << track.extraKeys << "\t\t</dict>\n";
    }
    xml << "\t</dict>\n\t<key>Playlists</key>\n\t<array>\n";
    for (const auto& playlist : playlists) {
        xml << "\t\t<dict>\n\t\t\t<key>Name</key><string>" << playlist.name << "</string>\n";
        // The key is left out entirely for ordinary playlists; no false value is written.
        if (playlist.master) xml << "\t\t\t<key>Master</key><true/>\n";
        xml << "\t\t\t<key>Playlist Persistent ID</key><string>" << playlist.persistentID << "</string>\n";
        xml << "\t\t\t<key>Playlist Items</key>\n\t\t\t<array>\n";
        // Items hold just the track ID and aren't checked against the tracks above, so a test can
        // write a playlist that refers to a missing track.
        for (auto id : playlist.trackIDs) xml << "\t\t\t\t<dict><key>Track ID</key><integer>" << id << "</integer></dict>\n";
        xml << "\t\t\t</array>\n\t\t</dict>\n";
    }
    xml << "\t</array>\n</dict>\n</plist>\n";
    return xml.str();
}

// "file://localhost" and the path, percent-encoding spaces as the application does.
inline std::string fileURL(const std::filesystem::path& path) {
    std::string url = "file://localhost";
    for (char c : path.native()) url += c == ' ' ? std::string("%20") : std::string(1, c);
    return url;
}

}  // namespace musictest
