#pragma once
// The files that stand for the items of a Photos library (original, preview, thumbnails) and their
// join with the items' facts into one MatchingPhotosItemNode per item.
//
// Layouts, from the library node's media-library version: the database layout from schema 2059
// on, the folder layout up to 2058 and for a library with no known version.
// - Folder layout: "Masters", "Previews" and "Thumbnails" are walked with the plain walk; a file's
//   identifier comes from its components below the kind's folder (QNPhotosLibraryItemIdentifier::
//   make), and a file whose path forms none is skipped. Facts join by the master's file name, then
//   by the identifier's group.
// - Database layout: each master of the library database (PhotosLibraryController), in row order,
//   with the first version of its master uuid, becomes a master file identified by the version's
//   uuid; facts join by that uuid. Only masters: the database lists no previews or thumbnails.
//   A master path that is absolute, holds "..", or leads outside the library once links are
//   resolved is skipped: the database is another program's and is not trusted to name our files.
//   A library whose database is missing lists no files (logged); one that cannot be opened or
//   queried fails the listing with that error.
// Each listing holds a managed disk access to the library for its whole run (none: no files) and
// stops when canContinue says no: the folder listing keeps the files found, the database listing
// drops them all.
//
// Item node: the single master and single preview (two of a kind count as none) and every
// thumbnail, built by the library node's factory (buildPhotosLibraryItem); no files, no node.
//
// Runs on the caller's thread (the task's work executor); no state beyond its arguments.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FileModel/Sources/ItemInfo/PhotosItemInfo.h"
#include "FileModel/Sources/Node/QNMediaLibraryItemIdentifier.h"
#include "FileServices/Sources/Matching/MatchingPhotosItemNode.h"
#include "FileServices/Sources/PhotosLibrary/PhotoKitLibraryItemsBuilder.h"
#include "FileServices/Sources/Walk/FileSystemEnumeration.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "platform/objectstore/ForeignDatabase.h"

namespace quorin {

// The kind of an item file, in the order kinds are visited everywhere.
enum class ValidDirectory { masters, previews, thumbnails };

inline constexpr ValidDirectory kValidDirectories[] = {ValidDirectory::masters, ValidDirectory::previews, ValidDirectory::thumbnails};

// "Masters", "Previews", "Thumbnails".
std::string_view rawValue(ValidDirectory directory);
// Exactly one of the three names gives a kind.
std::optional<ValidDirectory> validDirectory(std::string_view rawValue);

struct ItemFromFileSystem {
    MatchingNodePtr node;
    QNPhotosLibraryItemIdentifierPtr identifier;
    ValidDirectory directory;
};

enum class PhotosLibraryLayout { folders, database };

// From the first component of the library node's version: 2059 or more is the database layout.
PhotosLibraryLayout photosLibraryLayout(const MatchingDirectoryNode& libraryNode);

struct PhotosItemFilesOptions {
    objectstore::ForeignDatabaseOptions database;
    PlainWalkOptions walk;
    Logger* logger = nullptr;  // null: the shared logger
};

class PhotosItemFiles final : public LoggingObject {
public:
    using Options = PhotosItemFilesOptions;
    using Items = std::vector<ItemFromFileSystem>;
    using Nodes = std::vector<std::shared_ptr<MatchingPhotosItemNode>>;

    PhotosItemFiles(MatchingDirectoryNodePtr libraryNode, std::function<bool()> canContinue, Options options = {});

    std::string logAuthor() const override { return "PhotosLibraryEnumerationTask"; }
    Logger& logger() const override { return options_.logger ? *options_.logger : LoggingObject::logger(); }

    // The files of the library's layout; fails only when its database cannot be read.
    Result<Items> fetchPhotosLibraryItemNodesBaseOnFileSystem() const;
    Items fetchPhotosLibraryItemNodesBaseOnDirectory() const;
    // None without a library URL, a disk access, a database, or when cancelled.
    Result<std::optional<Items>> fetchPhotosLibraryItemNodesBaseOnDatabase() const;

    // Up to three files of a PhotoKit item (original, preview, thumbnail), identified by the
    // asset's local identifier; a path that leads outside the library is skipped.
    Items itemsFromFileSystem(const PhotoKitLibraryItem& item, const std::filesystem::path& libraryURL) const;

    Nodes buildItemNodes(const std::vector<PhotosItemInfoPtr>& infos, const Items& items) const;
    std::shared_ptr<MatchingPhotosItemNode> buildItemNode(const Items& items, const PhotosItemInfoPtr& info) const;

    // A file node for a file of the library (the library node its parent); none when the file
    // cannot be stated, is no regular file or lies outside the scan location.
    MatchingNodePtr fileNode(const std::filesystem::path& file) const;

private:
    // The locations of the folders files were found in: a file's location then links to its
    // folder's and keeps only its name, which is most of a node's memory in a large library.
    using FolderLocations = std::unordered_map<std::string, NodeLocationPtr>;

    MatchingNodePtr fileNode(const std::filesystem::path& file, FolderLocations& folders) const;
    Items directoryItems(const std::filesystem::path& library, ValidDirectory directory) const;

    const MatchingDirectoryNodePtr libraryNode_;
    const std::function<bool()> canContinue_;
    const Options options_;
};

// The file `relative` names below `folder` of the library, when it is a plain relative path (not
// empty, not absolute, no "." or ".." component) whose folder still lies inside the library once
// every link on the way is resolved; none otherwise. The file itself is not resolved: a link there
// is no regular file, and the callers take regular files only. Folders are resolved once per
// checker, so a listing of many files in few folders stays cheap.
class LibraryPathCheck {
public:
    explicit LibraryPathCheck(const std::filesystem::path& library);
    std::optional<std::filesystem::path> fileInside(const std::filesystem::path& folder, std::string_view relative);

private:
    std::optional<std::filesystem::path> resolvedLibrary_;
    std::unordered_map<std::string, bool> folderIsInside_;
};

}  // namespace quorin
