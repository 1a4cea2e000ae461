#pragma once
// ITunesLibraryExportScripting: the Music application's scripting side as a read-only stand-in
// over the library's XML export ("iTunes Library.xml"). There is no Music application on this
// system; the export is the form in which a library can be read here.
//
// The export is read once, when the stand-in is opened (streamed, with the reader's caps). It
// offers one source. What the agent reads, and where it comes from:
//
//   scripting                  export
//   ---------                  ------
//   library playlists          the playlists marked "Master" true
//   user playlists             every other playlist, in export order
//   playlist name              "Name"
//   playlist persistentID      "Playlist Persistent ID"
//   playlist specialKind       'kSpA' (audiobooks) when "Audiobooks" is true, else 'kSpZ'
//   playlist tracks            "Playlist Items" ({"Track ID": n}), in order; items naming no
//                              track are left out
//   playlist fileTracks        those tracks that have a "Location"
//   track id                   "Track ID"
//   track databaseID           "Track ID" (the export keeps no database ID; the track ID is
//                              unique within the library as well)
//   track location             "Location", a file URL; other schemes or hosts: no location
//   track name/artist/album    "Name" (empty when absent), "Artist", "Album"
//   track duration             "Total Time" (milliseconds) / 1000: seconds
//   track bitRate              "Bit Rate" (kbit/s)
//   track playedCount/Date     "Play Count", "Play Date UTC"
//   track loved                "Loved" (not answered when absent)
//   track rating, ratingKind   "Rating" (0-100); 'kRtC' when "Rating Computed" is true or there is
//                              no rating, else 'kRtU'
//   track podcast              "Podcast" true
//   track videoKind            'kVdM' when "Has Video", "Movie", "TV Show" or "Music Video" is
//                              true, else 'kNon'
//   track properties           none: the export's keys are not scripting properties, and the
//                              stand-in never re-creates a track
//   playlists                  every playlist, in export order
//   trackWithID                the playlist's track of that "Track ID"
//
// Deleting, adding, duplicating and setting a property fail with editRefusedError(): library
// edits are refused, so nothing in a library and no file is touched.
//
// isRunning: the export can be read now (checked on each call; observers hear a change).
// Immutable after opening; safe to call from any thread.

#include <atomic>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

#include "FileServices/Sources/AppAgents/MusicScripting.h"
#include "FileServices/Sources/MediaLibraryEnumeration/ITunesLibraryExportReader.h"

namespace quorin {

class ITunesLibraryExportScripting final : public MusicScripting {
public:
    static Result<std::shared_ptr<ITunesLibraryExportScripting>> open(const std::filesystem::path& exportFile,
                                                                      const ITunesLibraryExportLimits& limits = {});

    bool isRunning() const override;
    std::vector<MusicScriptingSource> sources() const override;
    std::vector<MusicScriptingPlaylist> libraryPlaylists(const MusicScriptingSource& source) const override;
    std::vector<MusicScriptingPlaylist> userPlaylists(const MusicScriptingSource& source) const override;
    std::int64_t trackCount(const MusicScriptingPlaylist& playlist) const override;
    std::int64_t fileTrackCount(const MusicScriptingPlaylist& playlist) const override;
    std::vector<MusicScriptingTrack> fileTracks(const MusicScriptingPlaylist& playlist) const override;
    std::vector<MusicScriptingPlaylist> playlists(const MusicScriptingSource& source) const override;
    std::optional<MusicScriptingTrack> trackWithID(const MusicScriptingPlaylist& playlist, std::int64_t id) const override;

    void deleteTrack(const MusicScriptingTrack& track) override;
    std::optional<MusicScriptingTrack> add(const std::vector<FileUrl>& files, const MusicScriptingPlaylist& playlist) override;
    void duplicate(const MusicScriptingTrack& track, const MusicScriptingPlaylist& playlist) override;
    void setValue(const MusicScriptingTrack& track, const QString& keyPath, const QVariant& value) override;

    // The failure of every library edit through this stand-in (-31091, unableToOpenITunesBridge).
    static Error editRefusedError();

    // The scripting track of one export track dictionary (see the table above); none without an
    // integer "Track ID".
    static std::optional<MusicScriptingTrack> trackFromExport(const PropertyDictionary& dictionary);

private:
    struct Playlist {
        MusicScriptingPlaylist scripting;
        bool isLibrary = false;
        std::vector<std::int64_t> trackIDs;
    };

    explicit ITunesLibraryExportScripting(std::filesystem::path exportFile) : exportFile_(std::move(exportFile)) {}
    std::vector<MusicScriptingPlaylist> playlistsOfKind(bool library) const;
    void refuseEdit() const { eventDidFail(editRefusedError()); }
    const Playlist* playlist(const MusicScriptingPlaylist& playlist) const;

    const std::filesystem::path exportFile_;
    std::unordered_map<std::int64_t, MusicScriptingTrack> tracks_;
    std::vector<Playlist> playlists_;
    mutable std::atomic<int> lastRunning_{-1};
};

}  // namespace quorin
