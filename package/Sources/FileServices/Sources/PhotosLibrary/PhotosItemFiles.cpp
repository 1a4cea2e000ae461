/*
 * Finds the files behind the items of a Photos library and joins them with item infos into item
 * nodes. The library's version decides the road: older layouts are walked folder by folder, newer
 * ones are listed from the library database, and items with already known paths can be turned into
 * files directly. Each road yields items made of a node, an identifier and the folder kind.
 * buildItemNodes() then groups these by identifier, and in the older layout also by file name and
 * group, to match them to the infos.
 */
#include "FileServices/Sources/PhotosLibrary/PhotosItemFiles.h"

#include <map>
#include <unordered_map>

#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileModel/Sources/Node/NodeAttributesFromStat.h"
#include "FileServices/Sources/Matching/MatchingNodesFactory.h"
#include "FileServices/Sources/PhotosLibrary/PhotosLibraryController.h"
#include "SpecificTools/Sources/DiskAccess/ManagedAccessing.h"
#include "Tools/Sources/CollectionHelpers.h"
#include "Tools/Sources/TZURLResolver.h"

namespace quorin {

namespace {

constexpr std::int64_t kFirstDatabaseLayoutVersion = 2059;

// Accepts "2019/a.jpg" but refuses "", "/a.jpg" and "2019/../a.jpg", so joining the text to a
// folder cannot climb out of it by its spelling alone. Links are the concern of LibraryPathCheck.
bool isPlainRelativePath(std::string_view relative) {
    if (relative.empty() || relative.front() == '/') return false;
    for (const auto& component : std::filesystem::path(relative)) {
        if (component == "." || component == "..") return false;
    }
    return true;
}

// Compares whole components, not characters: "/p/Lib2/x" is not inside "/p/Lib", though the text
// begins alike. A folder counts as inside itself.
bool isInside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

}  // namespace

std::string_view rawValue(ValidDirectory directory) {
    switch (directory) {
        case ValidDirectory::masters: return "Masters";
        case ValidDirectory::previews: return "Previews";
        case ValidDirectory::thumbnails: return "Thumbnails";
    }
    return "Masters";
}

std::optional<ValidDirectory> validDirectory(std::string_view raw) {
    for (const auto directory : kValidDirectories) {
        if (rawValue(directory) == raw) return directory;
    }
    return std::nullopt;
}

// Only the first version component counts: 2058.9 gives folders, 2059.0 gives database. A library
// without info, version or components is taken as the folder layout.
PhotosLibraryLayout photosLibraryLayout(const MatchingDirectoryNode& libraryNode) {
    const auto info = libraryNode.mediaLibraryInfo();
    if (!info || !info->version() || info->version()->components().empty()) return PhotosLibraryLayout::folders;
    return info->version()->components().front() >= kFirstDatabaseLayoutVersion ? PhotosLibraryLayout::database
                                                                               : PhotosLibraryLayout::folders;
}

LibraryPathCheck::LibraryPathCheck(const std::filesystem::path& library) {
    std::error_code ec;
    auto resolved = std::filesystem::canonical(library, ec);
    // When the library cannot be resolved the member stays empty, and fileInside() then refuses
    // every path.
    if (!ec) resolvedLibrary_ = std::move(resolved);
}

std::optional<std::filesystem::path> LibraryPathCheck::fileInside(const std::filesystem::path& folder, std::string_view relative) {
    if (!resolvedLibrary_ || !isPlainRelativePath(relative)) return std::nullopt;
    auto file = folder / std::filesystem::path(relative);
    // Only the parent folder is resolved through its links, and the verdict is kept per folder, so
    // many files in one folder cost one canonical() call. A folder that cannot be resolved is
    // remembered as outside. The path handed back is the joined one, not the resolved one.
    const auto parent = file.parent_path();
    auto known = folderIsInside_.find(parent.native());
    if (known == folderIsInside_.end()) {
        std::error_code ec;
        const auto resolved = std::filesystem::canonical(parent, ec);
        known = folderIsInside_.emplace(parent.native(), !ec && isInside(resolved, *resolvedLibrary_)).first;
    }
    if (!known->second) return std::nullopt;
    return file;
}

PhotosItemFiles::PhotosItemFiles(MatchingDirectoryNodePtr libraryNode, std::function<bool()> canContinue, Options options)
    : libraryNode_(std::move(libraryNode)), canContinue_(std::move(canContinue)), options_(std::move(options)) {}

MatchingNodePtr PhotosItemFiles::fileNode(const std::filesystem::path& file) const {
    // A single lookup has no folder locations to share, so the cache lasts for this call only.
    FolderLocations folders;
    return fileNode(file, folders);
}

MatchingNodePtr PhotosItemFiles::fileNode(const std::filesystem::path& file, FolderLocations& folders) const {
    const auto factory = std::dynamic_pointer_cast<MatchingNodesFactory>(libraryNode_->factory());
    if (!factory) return nullptr;
    auto attributes = readNodeAttributes(file, fs::ProcessCredentials::current());
    // Unreadable attributes, a missing file and anything but a regular file all give no node.
    if (!attributes || !*attributes || (*attributes)->vnodeType() != VNodeType::regular) return nullptr;
    const auto parent = file.parent_path();
    auto folder = folders.find(parent.native());
    if (folder == folders.end()) {
        // An absent location is stored as well, so a folder that has none is asked for once; its
        // files then take the fallback below.
        folder = folders.emplace(parent.native(), factory->location(FileUrl(parent, true), libraryNode_->location().scanLocation())).first;
    }
    NodeLocationPtr location;
    if (folder->second) location = factory->childLocation(folder->second, file.filename().native(), FileUrl(file, false));
    // The location is built from the full path when the folder has none or the child location
    // could not be made.
    if (!location) location = factory->location(FileUrl(file, false), libraryNode_->location().scanLocation());
    if (!location) return nullptr;
    // The parent given to the node is the library node, not the folder the file lies in.
    return std::make_shared<MatchingFileNode>(*factory, std::move(location), std::move(*attributes), libraryNode_);
}

Result<PhotosItemFiles::Items> PhotosItemFiles::fetchPhotosLibraryItemNodesBaseOnFileSystem() const {
    if (photosLibraryLayout(*libraryNode_) == PhotosLibraryLayout::folders) return fetchPhotosLibraryItemNodesBaseOnDirectory();
    auto listed = fetchPhotosLibraryItemNodesBaseOnDatabase();
    if (!listed) return listed.error();
    // A database road that lists nothing (no URL, no access, no database, or cancelled) becomes an
    // empty list; only a failed read reaches the caller as an error.
    return listed->value_or(Items{});
}

PhotosItemFiles::Items PhotosItemFiles::fetchPhotosLibraryItemNodesBaseOnDirectory() const {
    const auto libraryURL = libraryNode_->url();
    if (!libraryURL) return {};
    auto session = beginManagedAccessing(*libraryURL, "fetchPhotosLibraryItemNodesBaseOnDirectory()");
    if (!session) return {};
    Items items;
    for (const auto directory : kValidDirectories) {
        // Cancellation between or within the folders keeps the items found so far, unlike the
        // database road, which drops them.
        if (!canContinue_()) break;
        auto found = directoryItems(libraryURL->path(), directory);
        items.insert(items.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    session->endAccessing();
    return items;
}

PhotosItemFiles::Items PhotosItemFiles::directoryItems(const std::filesystem::path& library, ValidDirectory directory) const {
    const auto factory = std::dynamic_pointer_cast<MatchingNodesFactory>(libraryNode_->factory());
    if (!factory) return {};
    auto baseComponents = libraryNode_->location().pathComponents();
    // The base is the library's path plus the folder name, so an identifier is made from what
    // follows, for example, "Masters" in the node's path.
    baseComponents.emplace_back(rawValue(directory));
    FileSystemEnumeration walk(FileUrl(library / rawValue(directory), true), libraryNode_->location().scanLocation(), factory,
                               libraryNode_, nullptr, options_.walk);
    Items items;
    while (canContinue_()) {
        auto node = walk.nextNode();
        if (!node) break;
        // Folders are where item files lie, never item files themselves.
        if (node->attributes().vnodeType() == VNodeType::directory) continue;
        const auto components = TZURLResolver::abbreviateComponents(node->location().pathComponents(), baseComponents);
        if (!components) continue;
        auto identifier = QNPhotosLibraryItemIdentifier::make(*components);
        // A file whose path gives no identifier is passed over, since nothing could match it to an
        // info later.
        if (!identifier) continue;
        items.push_back({std::move(node), std::move(identifier), directory});
    }
    return items;
}

// Has three outcomes: an error when the database cannot be read, none when there is nothing to
// list or the work was cancelled, and otherwise the items, possibly an empty list.
Result<std::optional<PhotosItemFiles::Items>> PhotosItemFiles::fetchPhotosLibraryItemNodesBaseOnDatabase() const {
    const auto libraryURL = libraryNode_->url();
    if (!libraryURL) return std::optional<Items>();
    auto session = beginManagedAccessing(*libraryURL, "fetchPhotosLibraryItemNodesBaseOnDatabase()");
    if (!session) return std::optional<Items>();
    // Ends the disk access on every way out of the function, including the early returns on error
    // and cancellation.
    struct EndAccess {
        DiskAccessManager::DiskAccessingSession& session;
        ~EndAccess() { session.endAccessing(); }
    } endAccess{*session};

    const auto& library = libraryURL->path();
    PhotosLibraryController controller(library, options_.database);
    ExportedVersionsAndMasters rows;
    auto read = controller.readDatabase([&rows](objectstore::ForeignDatabase& database) -> Result<void> {
        // The rows are moved out to the enclosing function, so files are looked up after
        // readDatabase() has returned.
        auto fetched = PhotosLibraryController::fetchVersionsAndMasters(database);
        if (!fetched) return fetched.error();
        rows = std::move(*fetched);
        return {};
    });
    if (!read) {
        logError(read.error(), std::string("Reading the Photos library database"), library);
        return read.error();
    }
    if (!*read) {
        log("No Photos library database in the library: it lists no items", library);
        return std::optional<Items>();
    }

    // The first version in row order stands for its master.
    std::unordered_map<std::string, const ExportedVersion*> versionOfMaster;
    // emplace leaves an existing key alone, which is what lets the first version win. The map
    // points into rows.versions, so that vector must stay unchanged while the map is in use.
    for (const auto& version : rows.versions) versionOfMaster.emplace(version.masterUuid, &version);
    const auto masters = library / rawValue(ValidDirectory::masters);
    LibraryPathCheck inside(library);
    FolderLocations folders;
    Items items;
    for (const auto& master : rows.masters) {
        if (!canContinue_()) return std::optional<Items>();
        const auto version = versionOfMaster.find(master.uuid);
        // A master that no version refers to is not an item.
        if (version == versionOfMaster.end()) continue;
        const auto file = inside.fileInside(masters, master.imagePath);
        if (!file) continue;
        auto node = fileNode(*file, folders);
        if (!node) continue;
        const auto& uuid = version->second->uuid;
        // The version's uuid, not the master's, identifies the item; buildItemNodes() looks it up
        // by the info's identifier.
        items.push_back({std::move(node), std::make_shared<const QNPhotosLibraryItemIdentifier>(uuid, uuid), ValidDirectory::masters});
    }
    return std::optional<Items>(std::move(items));
}

PhotosItemFiles::Items PhotosItemFiles::itemsFromFileSystem(const PhotoKitLibraryItem& item, const std::filesystem::path& libraryURL) const {
    const auto joined = [](const std::optional<std::vector<std::string>>& components) -> std::optional<std::string> {
        if (!components) return std::nullopt;
        std::string relative;
        // Joins {"resources", "derivatives", "A"} to "resources/derivatives/A", with no leading
        // slash, which fileInside() would refuse.
        for (const auto& component : *components) relative += (relative.empty() ? "" : "/") + component;
        return relative;
    };
    LibraryPathCheck inside(libraryURL);
    Items items;
    for (const auto directory : kValidDirectories) {
        std::optional<std::filesystem::path> file;
        if (directory == ValidDirectory::masters) {
            if (item.originalURL) {
                // An original outside the library comes out as a path beginning with "..", and one
                // with no relative form as an empty path; fileInside() refuses both.
                const auto relative = item.originalURL->lexically_relative(libraryURL);
                file = inside.fileInside(libraryURL, relative.string());
            }
        } else {
            const auto relative = joined(directory == ValidDirectory::previews ? item.previewRelativeComponents : item.thumbnailRelativeComponents);
            if (relative) file = inside.fileInside(libraryURL, *relative);
        }
        if (!file) continue;
        auto node = fileNode(*file);
        if (!node) continue;
        const auto& id = item.asset.localIdentifier;
        // All files of one asset share its local identifier, so they fall into one group later.
        // Each folder kind adds at most one file.
        items.push_back({std::move(node), std::make_shared<const QNPhotosLibraryItemIdentifier>(id, id), directory});
    }
    return items;
}

PhotosItemFiles::Nodes PhotosItemFiles::buildItemNodes(const std::vector<PhotosItemInfoPtr>& infos, const Items& items) const {
    std::unordered_map<std::string, Items> byIdentifier;
    for (const auto& item : items) {
        // Items without a unique identifier are left out here; in the folder layout a master can
        // still be found by its file name.
        if (item.identifier->uniqueIdentifier()) byIdentifier[*item.identifier->uniqueIdentifier()].push_back(item);
    }
    Nodes nodes;
    const auto add = [&nodes](std::shared_ptr<MatchingPhotosItemNode> node) {
        if (node) nodes.push_back(std::move(node));
    };
    // In the database layout the identifier alone joins files and info, and an info without files
    // gives no node.
    if (photosLibraryLayout(*libraryNode_) == PhotosLibraryLayout::database) {
        for (const auto& info : infos) {
            const auto group = byIdentifier.find(info->identifier());
            if (group != byIdentifier.end()) add(buildItemNode(group->second, info));
        }
        return nodes;
    }

    // In the folder layout masters are found by file name, which several imports may share, so the
    // name alone does not settle which master belongs to an info.
    std::unordered_map<std::string, Items> mastersByName;
    for (const auto& item : items) {
        if (item.directory == ValidDirectory::masters) mastersByName[std::string(item.node->location().relativeName())].push_back(item);
    }
    const auto byGroup = [](const Items& files) {
        std::map<std::string, Items> groups;
        for (const auto& file : files) groups[file.identifier->groupIdentifier()].push_back(file);
        return groups;
    };
    for (const auto& info : infos) {
        const auto named = mastersByName.find(info->filename());
        if (named == mastersByName.end()) continue;
        const auto own = byIdentifier.find(info->identifier());
        const auto partners = byGroup(own == byIdentifier.end() ? Items{} : own->second);
        // Joins masters only to files of the info's identifier in the same group. If "a.jpg" is a
        // master in groups G1 and G2 and the info's own files lie in G1, one node is built, from
        // G1. Own files in both groups would give two nodes for the one info, in the key order of
        // the map.
        for (const auto& [group, masters] : byGroup(named->second)) {
            const auto partner = partners.find(group);
            // A master whose group holds none of the info's own files is skipped, even when it is
            // the only one of that name.
            if (partner == partners.end()) continue;
            Items files = masters;
            files.insert(files.end(), partner->second.begin(), partner->second.end());
            add(buildItemNode(files, info));
        }
    }
    return nodes;
}

std::shared_ptr<MatchingPhotosItemNode> PhotosItemFiles::buildItemNode(const Items& items, const PhotosItemInfoPtr& info) const {
    if (items.empty()) return nullptr;
    const auto factory = std::dynamic_pointer_cast<MatchingNodesFactory>(libraryNode_->factory());
    if (!factory) return nullptr;
    std::vector<MatchingNodePtr> masters;
    std::vector<MatchingNodePtr> previews;
    std::vector<MatchingNodePtr> thumbnails;
    for (const auto& item : items) {
        switch (item.directory) {
            case ValidDirectory::masters: masters.push_back(item.node); break;
            case ValidDirectory::previews: previews.push_back(item.node); break;
            case ValidDirectory::thumbnails: thumbnails.push_back(item.node); break;
        }
    }
    // Master and preview are passed as one node each, or null when maybeSingle() gives none, while
    // the thumbnails go over as the whole list.
    return factory->buildPhotosLibraryItem(libraryNode_, info, maybeSingle(masters).value_or(nullptr),
                                           maybeSingle(previews).value_or(nullptr), std::move(thumbnails));
}

}  // namespace quorin
