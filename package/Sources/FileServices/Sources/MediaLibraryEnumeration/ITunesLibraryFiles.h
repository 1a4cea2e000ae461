#pragma once
// The library-file road of a Music/iTunes library enumeration: a library that is not the
// application's current one is read from its own files.
//
// - The library file is the first present, in this order, of "iTunes Library.xml",
//   "iTunes Music Library.xml" and "Library.musicdb"; only the XML exports give tracks (the
//   database is no property list this system reads).
// - The track table maps each listed track's file, moved onto the library folder, to its facts:
//   the export is streamed (ITunesLibraryExportReader), each track dictionary made into an item
//   info (ITunesItemInfo::make), and its path is cut at the first component that is a media-folder
//   name (MusicLibraryLocation::mediaFolderNames()) and put below the library folder. A track
//   outside every media folder has no entry. An export that cannot be read gives no table
//   (logged), so the media files become items without facts.
// - The media folder walked is the first of the media-folder names present in the library folder
//   (in the names' text order). Each of its files becomes a MatchingITunesItemNode: with a new
//   identifier of the track ID and the facts when the table lists it; without both when it does
//   not, and then only when it is audio, image or video.
// - The walk stops when `canContinue` says no; the nodes taken so far are the answer: the listed
//   tracks, then the unlisted files, each in walk order.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "FileModel/Sources/ItemInfo/ITunesItemInfo.h"
#include "FileServices/Sources/Matching/MatchingITunesItemNode.h"
#include "FileServices/Sources/Walk/FileSystemEnumeration.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"

namespace quorin {

// The library file, or none.
std::optional<FileUrl> iTunesLibraryFile(const std::filesystem::path& libraryFolder);
// Whether a library file is one of the XML exports, which give tracks.
bool isITunesLibraryExport(const std::filesystem::path& libraryFile);

using ITunesTrackTable = std::unordered_map<std::string, ITunesItemInfoPtr>;  // by the file's path bytes

// The table of an export; none when it cannot be read (the failure is returned).
Result<ITunesTrackTable> iTunesTrackTable(const std::filesystem::path& exportFile, const std::filesystem::path& libraryFolder);

struct ITunesLibraryFilesWalk {
    MatchingDirectoryNodePtr libraryNode;
    std::shared_ptr<MatchingNodesFactory> factory;
    std::optional<ITunesTrackTable> trackTable;
    std::function<bool()> canContinue;
    FileSystemEnumeration::Options walkOptions;
};

// Walks the library's media folder into item nodes (see above); nothing without a media folder.
std::vector<std::shared_ptr<MatchingITunesItemNode>> walkITunesMediaFolder(const ITunesLibraryFilesWalk& walk);

}  // namespace quorin
