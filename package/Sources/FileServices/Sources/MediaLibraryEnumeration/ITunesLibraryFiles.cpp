/*
 * Finds a Music library's database file, reads the tracks of its XML export into a table keyed by
 * file path, and walks the media folder to make one item node per track or media file. The table
 * and the walk meet only through the path text: exported paths are rebased onto the library
 * folder, and the walk looks up each file's path as it stands. The folder used to build the table
 * must therefore be spelled like the library node's path.
 */
#include "FileServices/Sources/MediaLibraryEnumeration/ITunesLibraryFiles.h"

#include <system_error>

#include "FileServices/Sources/MediaLibraryEnumeration/ITunesLibraryExportReader.h"
#include "FileServices/Sources/Walk/MusicLibraryLocation.h"

namespace quorin {

namespace {

// In order of preference: the XML exports come before the database, so a folder holding both
// yields an export.
constexpr const char* kLibraryFileNames[] = {"iTunes Library.xml", "iTunes Music Library.xml", "Library.musicdb"};

// Looks at the entry itself without following links, so a link counts as present even if its
// target is gone.
bool isPresent(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// A link to a folder does not count as a folder here.
bool isFolder(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored));
}

// The track's file moved onto the library folder: from its first media-folder component on.
std::optional<std::filesystem::path> movedOntoLibrary(const std::filesystem::path& track, const std::filesystem::path& libraryFolder) {
    const auto& mediaFolderNames = MusicLibraryLocation::mediaFolderNames();
    // Media files keep their place below the media folder when a library is moved. If "Media" is
    // one of the names, /old/Media/A/x.mp3 with the library /new becomes /new/Media/A/x.mp3. A
    // path without such a component gives nothing.
    auto component = track.begin();
    while (component != track.end() && !mediaFolderNames.count(component->native())) ++component;
    if (component == track.end()) return std::nullopt;
    std::filesystem::path moved = libraryFolder;
    for (; component != track.end(); ++component) moved /= *component;
    return moved;
}

}  // namespace

std::optional<FileUrl> iTunesLibraryFile(const std::filesystem::path& libraryFolder) {
    for (const char* name : kLibraryFileNames) {
        if (isPresent(libraryFolder / name)) return FileUrl(libraryFolder / name);
    }
    return std::nullopt;
}

// The comparison is case-sensitive.
bool isITunesLibraryExport(const std::filesystem::path& libraryFile) { return libraryFile.extension() == ".xml"; }

Result<ITunesTrackTable> iTunesTrackTable(const std::filesystem::path& exportFile, const std::filesystem::path& libraryFolder) {
    ITunesTrackTable table;
    ITunesLibraryExportReader::Handlers handlers;
    handlers.track = [&](const PropertyDictionary& dictionary) {
        auto made = ITunesItemInfo::make(dictionary);
        if (!made) return true;
        // Tracks outside a media folder are left out; of two tracks that land on the same path,
        // the later one in the export wins.
        if (auto moved = movedOntoLibrary(made->second.path(), libraryFolder)) table.insert_or_assign(moved->native(), std::move(made->first));
        return true;
    };
    handlers.keepTrackKey = &ITunesItemInfo::isTrackDictionaryKey;
    auto read = ITunesLibraryExportReader::read(exportFile, handlers);
    // The table is given up as a whole when the read fails, including tracks already collected.
    if (!read) return read.error();
    return table;
}

// Returns an empty list when the library has no URL or no media folder. Cancellation ends the walk
// with the items found so far and no error, so the caller has to check for it.
std::vector<std::shared_ptr<MatchingITunesItemNode>> walkITunesMediaFolder(const ITunesLibraryFilesWalk& walk) {
    const auto libraryURL = walk.libraryNode->url();
    if (!libraryURL) return {};
    std::optional<std::filesystem::path> mediaFolder;
    for (const auto& name : MusicLibraryLocation::mediaFolderNames()) {
        if (isFolder(libraryURL->path() / name)) {
            mediaFolder = libraryURL->path() / name;
            break;
        }
    }
    if (!mediaFolder) return {};

    const auto& table = walk.trackTable;
    const auto libraryNode = walk.libraryNode;
    auto nodeBuilder = [&table, libraryNode](MatchingNodesFactory& factory, const MatchingDirectoryNodePtr& parent,
                                             NodeLocationPtr location, NodeAttributesPtr attributes) -> MatchingNodePtr {
        const auto url = location->url();
        if (!url) return nullptr;
        // Folders become plain nodes, which the cast in the loop below sorts out.
        if (attributes->vnodeType() == VNodeType::directory) return factory.buildNode(parent, location, attributes);
        if (table && !table->empty()) {
            // A file the export lists is kept whatever its type; the media type test applies only
            // to files without an entry.
            if (const auto found = table->find(url->path().native()); found != table->end()) {
                return factory.buildITunesItemNode(std::make_shared<QNITunesLibraryItemIdentifier>(found->second->trackID()),
                                                   found->second, location, libraryNode, attributes);
            }
        }
        // The node is built first because the test needs its type.
        auto node = factory.buildITunesItemNode(nullptr, nullptr, location, libraryNode, attributes);
        return node && node->type().isMediaItem() ? node : nullptr;
    };
    FileSystemEnumeration files(FileUrl(*mediaFolder, true), libraryNode->location().scanLocation(), walk.factory, libraryNode,
                                nodeBuilder, walk.walkOptions);

    std::vector<std::shared_ptr<MatchingITunesItemNode>> identified;
    std::vector<std::shared_ptr<MatchingITunesItemNode>> unidentified;
    while (walk.canContinue()) {
        const auto node = files.nextNode();
        if (!node) break;
        auto item = std::dynamic_pointer_cast<MatchingITunesItemNode>(node);
        if (!item) continue;  // a folder
        (item->mediaItemIdentifier() ? identified : unidentified).push_back(std::move(item));
    }
    // Items with an identifier come first; within both groups the order of the walk is kept.
    identified.insert(identified.end(), unidentified.begin(), unidentified.end());
    return identified;
}

}  // namespace quorin
