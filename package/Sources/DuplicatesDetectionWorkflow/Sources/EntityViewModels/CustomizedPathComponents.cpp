/*
 * Turns a file node into the list of elements that shows where it lies. Plain nodes get one
 * element per path component; tracks and photo items get the folders above their library, then the
 * library, an artist or album where known, and the item itself. customizedPathComponents() picks
 * the branch by the node's type, and the library branches call it again for the library node to
 * get those leading folders.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/CustomizedPathComponents.h"

#include <filesystem>

#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Node/QNITunesLibraryItemNode.h"
#include "FileModel/Sources/Node/QNPhotosLibraryItemNode.h"

namespace quorin {

namespace {

PathComponents fileSystemComponentsOfNode(const QNBaseNode& node) {
    const auto components = node.pathComponents();
    // Equal folders must have equal URLs whether they end one node's path or lie inside another's.
    const bool nodeIsFolder = dynamic_cast<const QNDirectoryNode*>(&node) != nullptr;
    PathComponents elements;
    elements.reserve(components.size());
    std::string path;
    for (std::size_t i = 0; i < components.size(); ++i) {
        // Adds a separator only where one is lacking: the components "/", "Users", "a.txt" grow
        // the path to "/", "/Users" and "/Users/a.txt", not "//Users".
        if (!path.empty() && path.back() != '/') path.push_back('/');
        path += components[i];
        std::optional<FileUrl> url;
        // Only an absolute path gets a URL; elements of a relative one carry none. Every component
        // before the last is marked as a folder, the last only if the node is a directory.
        if (!path.empty() && path.front() == '/') url = FileUrl(std::filesystem::path(path), i + 1 < components.size() || nodeIsFolder);
        elements.push_back(std::make_shared<const FileSystemPathComponent>(std::move(url), components[i]));
    }
    return elements;
}

// The library's own elements without its last one (the library package, which the library
// element stands for), followed by the candidates that have a title.
PathComponents libraryItemComponents(const QNDirectoryNode& library, const PathComponents& candidates) {
    // For a library whose components are "/", "Music", "Lib", this leaves "/" and "Music", and the
    // library candidate then takes the place of "Lib".
    auto elements = customizedPathComponents(library);
    if (!elements.empty()) elements.pop_back();
    for (const auto& candidate : candidates) {
        if (candidate && !candidate->title().empty()) elements.push_back(candidate);
    }
    return elements;
}

// The track must have a library node, as it is dereferenced unchecked. Without item info the trail
// holds just the library and the track after the leading folders; a missing artist or album is
// left out on its own.
PathComponents iTunesTrackComponents(const QNITunesLibraryItemNode& track) {
    const auto& library = *track.mediaLibraryNode();
    PathComponents candidates{std::make_shared<const ITunesLibraryPathComponent>(library.url())};
    if (const auto& info = track.iTunesItemInfo()) {
        if (info->artist()) candidates.push_back(std::make_shared<const ITunesArtistPathComponent>(*info->artist()));
        if (info->album()) candidates.push_back(std::make_shared<const ITunesAlbumPathComponent>(*info->album()));
    }
    candidates.push_back(std::make_shared<const ITunesItemPathComponent>(track.previewURL()));
    return libraryItemComponents(library, candidates);
}

PathComponents photosItemComponents(const QNPhotosLibraryItemNode& item) {
    const auto& library = *item.mediaLibraryNode();
    const auto& info = item.photosItemInfo();
    // Without item info the photo is shown as its library's plain path, with the package's own
    // element still at the end.
    if (!info) return customizedPathComponents(library);
    PathComponents candidates{std::make_shared<const PhotosLibraryPathComponent>(library.url())};
    // An item that belongs to several albums is shown under the first one only.
    if (!info->albums().empty()) candidates.push_back(std::make_shared<const PhotosAlbumPathComponent>(info->albums().front()));
    candidates.push_back(std::make_shared<const PhotosItemPathComponent>(item.previewURL()));
    return libraryItemComponents(library, candidates);
}

}  // namespace

// The item types are tested first; any other node, an ordinary directory included, falls through
// to the plain path, which ends the recursion started for a library.
PathComponents customizedPathComponents(const QNBaseNode& node) {
    if (const auto* track = dynamic_cast<const QNITunesLibraryItemNode*>(&node)) return iTunesTrackComponents(*track);
    if (const auto* item = dynamic_cast<const QNPhotosLibraryItemNode*>(&node)) return photosItemComponents(*item);
    return fileSystemComponentsOfNode(node);
}

}  // namespace quorin
