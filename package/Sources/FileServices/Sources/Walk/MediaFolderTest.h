#pragma once
// The media-folder test of the folder walks: whether a listed item is the Music application's media
// folder or a folder holding it, so that its parent, which also holds a library database file, is
// taken for a Music/iTunes library.
//
// The answer comes from a set made once, when the test is made: the (device, inode) of the media
// folder and of every folder above it (found through the folder's real path). A walk compares the
// identity it already stated for each item, so the test reads nothing from the disk, sees a folder
// through a bind mount as the folder it is, and is safe from any number of threads. When no media
// folder is known, or it cannot be found (logged once), the item's name decides: one of
// MusicLibraryLocation::mediaFolderNames().

#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "FileServices/Sources/Walk/MusicLibraryLocation.h"
#include "platform/fs/EntryStat.h"

namespace quorin {

class MatchingNode;

class MediaFolderTest {
public:
    // With the media folder of `location` (read now, once per location object).
    static MediaFolderTest forLocation(const MusicLibraryLocation& location);
    explicit MediaFolderTest(const std::optional<std::filesystem::path>& mediaFolder);

    bool knowsMediaFolder() const { return !identities_.empty(); }
    // For an item a walk listed, by the identity the walk stated and its name.
    bool containsMediaLibrary(const fs::FileIdentity& identity, std::string_view name) const;
    // For a node, by the identity its attributes carry (by name when they carry none).
    bool nodeContainsMediaLibrary(const MatchingNode& node) const;

private:
    std::unordered_set<fs::FileIdentity, fs::FileIdentityHash> identities_;
};

}  // namespace quorin
