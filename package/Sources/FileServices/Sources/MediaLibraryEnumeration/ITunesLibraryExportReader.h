#pragma once
// Streams a Music/iTunes library's XML export ("iTunes Library.xml"): a property list whose root
// dictionary holds "Tracks" (track ID → track dictionary) and "Playlists" (an array of playlist
// dictionaries). Each track and each playlist is handed over as soon as it is read, and only what
// is used is built: memory stays bounded by one entry, whatever the size of the library. What is
// not used is skipped unread (other members of the root; a track's keys the track filter refuses;
// a playlist's arrays and dictionaries but its items, of which only the track IDs are kept).
//
// The export is hostile input:
// - the file is opened read-only and without blocking (a link to it is followed, as a library's
//   own file may be one), and must be a regular file no larger than the byte cap;
// - a DOCTYPE that declares entities (or notations) is refused before anything else is read;
//   nothing is fetched or expanded, and an undeclared entity reference is a parse error;
// - the nesting depth, the number of values in one entry, the length of one text and the number
//   of tracks and playlists are capped; going over a cap fails the read (tooLarge);
// - values are read as their property-list kinds: dict → map, array → list, string → text,
//   integer → 64-bit integer (an integer that does not fit is a parse error), real → double,
//   true/false → bool, date → UTC date time (kept: the track facts need them), data → bytes.
// A failed read may have handed over some entries before the failure.
//
// Not a general property-list reader: a binary export or a "Library.musicdb" is refused (malformed).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include <QIODevice>

#include "FileModel/Sources/Archiving/PropertyDictionaryCoding.h"
#include "platform/error/Result.h"

namespace quorin {

inline constexpr const char* kITunesLibraryExportErrorDomain = "FileServices.ITunesLibraryExportError";
enum class ITunesLibraryExportError : std::int64_t {
    unreadable = 1,  // cannot be opened or read; the cause is the underlying error
    tooLarge = 2,    // over a cap
    malformed = 3,   // not an XML property list of the export's shape
    entities = 4,    // a DOCTYPE that declares entities
};

struct ITunesLibraryExportLimits {
    std::uint64_t maxBytes = std::uint64_t{2} << 30;
    std::size_t maxDepth = 16;
    std::size_t maxValuesPerEntry = 4096;          // in one track dictionary
    std::size_t maxValuesPerPlaylist = 8u << 20;   // a library playlist lists every track
    std::size_t maxTextLength = 1u << 20;
    std::size_t maxTracks = 4u << 20;
    std::size_t maxPlaylists = 1u << 16;
};

// One playlist as the reader hands it over.
struct ITunesExportPlaylist {
    // The playlist's own values ("Name", "Master", "Playlist Persistent ID", …); its arrays and
    // dictionaries are not read.
    PropertyDictionary properties;
    // The "Track ID" of each item of "Playlist Items", in order; an item without one is left out.
    // The items count against maxValuesPerPlaylist.
    std::vector<std::int64_t> trackIDs;
};

class ITunesLibraryExportReader {
public:
    // Each returns false to stop the read early (the read then succeeds).
    struct Handlers {
        // The dictionary's "Track ID" key of "Tracks" is not added: the dictionary carries its own.
        std::function<bool(const PropertyDictionary& track)> track;
        std::function<bool(const ITunesExportPlaylist& playlist)> playlist;
        // When set, a track dictionary keeps only the keys it accepts; the other values are
        // skipped unread (a large export reads much faster).
        std::function<bool(const QString& key)> keepTrackKey;
    };

    static Result<void> read(const std::filesystem::path& file, const Handlers& handlers, const ITunesLibraryExportLimits& limits = {});
    static Result<void> read(QIODevice& device, const Handlers& handlers, const ITunesLibraryExportLimits& limits = {});
};

}  // namespace quorin
