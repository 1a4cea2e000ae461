#pragma once
// The Music/iTunes application's scripting objects, as far as its agent uses them: the sources,
// each source's library, user and other playlists, the file tracks of a playlist, a track found
// by its id, the properties of a track, and the commands that change a library (delete a track,
// add a file to a playlist, duplicate a track into a playlist, set a track's property). Values
// rather than proxies: a playlist or track answer carries what the agent reads of it, and the key
// a backend uses to find the object again (a playlist's key, a track's id).
//
// Every call may fail: it then reports the error to the delegate (ScriptingApplication) and
// answers an empty value. A track whose file is gone fails with kFileNotFoundStatus in
// kOSStatusErrorDomain, an error the Music agent ignores.
//
// Implementations: ITunesLibraryExportScripting (read-only, over a library's XML export: every
// command that would change the library fails there, and nothing is changed) and the tests'
// in-memory double, which carries the commands out on its own tables.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>

#include "FileModel/Sources/Archiving/PropertyDictionaryCoding.h"
#include "FileServices/Sources/AppAgents/ScriptingApplication.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

using FourCharCode = std::uint32_t;

constexpr FourCharCode fourCharCode(const char (&code)[5]) {
    return (FourCharCode(std::uint8_t(code[0])) << 24) | (FourCharCode(std::uint8_t(code[1])) << 16) |
           (FourCharCode(std::uint8_t(code[2])) << 8) | FourCharCode(std::uint8_t(code[3]));
}

inline constexpr FourCharCode kSpecialKindAudiobooks = fourCharCode("kSpA");  // 0x6B537041
inline constexpr FourCharCode kSpecialKindNone = fourCharCode("kSpZ");
inline constexpr FourCharCode kVideoKindNone = fourCharCode("kNon");          // 0x6B4E6F6E
inline constexpr FourCharCode kVideoKindMovie = fourCharCode("kVdM");
inline constexpr FourCharCode kRatingKindUser = fourCharCode("kRtU");         // 0x6B527455
inline constexpr FourCharCode kRatingKindComputed = fourCharCode("kRtC");

inline constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";
inline constexpr std::int64_t kFileNotFoundStatus = -43;

struct MusicScriptingSource {
    std::int64_t key = 0;
};

struct MusicScriptingPlaylist {
    std::int64_t key = 0;
    std::string name;
    std::string persistentID;
    FourCharCode specialKind = kSpecialKindNone;
};

// A file track's properties. Optional members are those a track of some kinds does not answer.
struct MusicScriptingTrack {
    std::int64_t id = 0;
    std::int64_t databaseID = 0;
    std::optional<FileUrl> location;
    std::string name;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    double duration = 0;        // seconds
    std::int64_t bitRate = 0;   // kbit/s
    std::int64_t playedCount = 0;
    std::optional<QDateTime> playedDate;
    std::optional<bool> loved;
    std::int64_t rating = 0;    // 0 to 100
    FourCharCode ratingKind = kRatingKindComputed;
    std::optional<bool> podcast;
    std::optional<FourCharCode> videoKind;
    PropertyDictionary properties;
};

class MusicScripting : public ScriptingApplication {
public:
    virtual std::vector<MusicScriptingSource> sources() const = 0;
    virtual std::vector<MusicScriptingPlaylist> libraryPlaylists(const MusicScriptingSource& source) const = 0;
    virtual std::vector<MusicScriptingPlaylist> userPlaylists(const MusicScriptingSource& source) const = 0;
    // The count of all its tracks, and of its file tracks.
    virtual std::int64_t trackCount(const MusicScriptingPlaylist& playlist) const = 0;
    virtual std::int64_t fileTrackCount(const MusicScriptingPlaylist& playlist) const = 0;
    virtual std::vector<MusicScriptingTrack> fileTracks(const MusicScriptingPlaylist& playlist) const = 0;
    // Every playlist of the source, library playlists included.
    virtual std::vector<MusicScriptingPlaylist> playlists(const MusicScriptingSource& source) const = 0;
    // The track of the playlist with that id; none when the playlist holds none.
    virtual std::optional<MusicScriptingTrack> trackWithID(const MusicScriptingPlaylist& playlist, std::int64_t id) const = 0;

    // Library changes. Each reports its failure to the delegate; none is done when it fails.
    // Removes the track from the library.
    virtual void deleteTrack(const MusicScriptingTrack& track) = 0;
    // Adds the files to the playlist (and so to the library); the new track of the first file.
    virtual std::optional<MusicScriptingTrack> add(const std::vector<FileUrl>& files, const MusicScriptingPlaylist& playlist) = 0;
    // Puts the track into one more playlist.
    virtual void duplicate(const MusicScriptingTrack& track, const MusicScriptingPlaylist& playlist) = 0;
    // Sets one scripting property of the track.
    virtual void setValue(const MusicScriptingTrack& track, const QString& keyPath, const QVariant& value) = 0;
};

}  // namespace quorin
