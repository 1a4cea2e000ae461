/*
 * Walks one tree on demand, driven by two queues that keep folders in the same order. The
 * constructor opens the root and queues its node; after that nextNode() does the work. When the
 * head of the return queue is also the head of the folder queue, its children are listed and
 * appended first, and only then is the node handed out. Children go behind everything already
 * waiting, which gives the breadth-first order. A failed listing is logged and the walk continues
 * with the nodes still queued.
 */
#include "FileServices/Sources/Walk/FileSystemEnumeration.h"

#include <utility>

#include "FileModel/Sources/Node/NodeAttributesFromStat.h"
#include "FileServices/Sources/FileServicesError.h"

namespace quorin {

namespace {

// The root's relative path is empty, so its child "a" becomes "a" and not "/a"; below that, "a"
// and "b" give "a/b".
std::string plainWalkChildPath(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + '/' + name;
}

}  // namespace

// lister_ reads options_, not the moved-from parameter, so options_ must stay declared before
// lister_ in the class. Each early return leaves both queues empty, and the first nextNode() then
// answers null.
FileSystemEnumeration::FileSystemEnumeration(const FileUrl& url, ScanLocationPtr scanLocation,
                                             std::shared_ptr<MatchingNodesFactory> matchingNodesFactory,
                                             MatchingDirectoryNodePtr parentNode, NodeBuilder nodeBuilder, Options options)
    : scanLocation_(std::move(scanLocation)),
      matchingNodesFactory_(std::move(matchingNodesFactory)),
      nodeBuilder_(std::move(nodeBuilder)),
      options_(std::move(options)),
      lister_(options_.systemCalls),
      credentials_(fs::ProcessCredentials::current()) {
    auto opened = lister_.openRoot(url.path());
    if (!opened) {
        handleEnumerationError(url.path(), opened.error());
        return;
    }
    root_ = std::move(opened).value();
    const auto& stat = root_->stat();
    auto attributes = nodeAttributesFromEntryStat(stat, root_->path().filename(), nullptr, credentials_);
    if (!attributes) return;
    auto location = matchingNodesFactory_->location(FileUrl(root_->path(), stat.isDirectory()), scanLocation_);
    if (!location) return;
    // The root is marked before anything is listed, so an alias of it further down is skipped
    // instead of being walked again.
    if (stat.isDirectory()) visitedFolders_.insert(stat.identity);
    if (auto node = makeNode(parentNode, std::move(location), std::move(attributes))) enqueue({std::move(node), {}, stat});
}

bool FileSystemEnumeration::handleEnumerationError(const std::optional<std::filesystem::path>& location, const Error& error) const {
    std::vector<LoggingContextTag> tags{LoggingContextTag::underlyingError(error)};
    if (location) tags.push_back(LoggingContextTag::location(*location));
    Error failure = makeError(FileServicesError::enumerationFailedOnURL);
    failure.setUnderlying(error);
    logError(failure, tags);
    return true;
}

MatchingNodePtr FileSystemEnumeration::makeNode(const MatchingDirectoryNodePtr& parentNode, NodeLocationPtr location,
                                                NodeAttributesPtr attributes) {
    if (nodeBuilder_) return nodeBuilder_(*matchingNodesFactory_, parentNode, std::move(location), std::move(attributes));
    return matchingNodesFactory_->buildNode(parentNode, std::move(location), std::move(attributes));
}

void FileSystemEnumeration::enqueue(Pending pending) {
    // The node's class decides, not its stat record: a directory whose builder returned another
    // kind of node is handed out but not listed. This copy must come before the move below.
    if (std::dynamic_pointer_cast<MatchingDirectoryNode>(pending.node)) foldersToEnumerate_.push_back(pending);
    nodesToReturn_.push_back(std::move(pending));
}

MatchingNodePtr FileSystemEnumeration::nextNode() {
    while (!nodesToReturn_.empty()) {
        // For a root holding folder a and file b, listing turns the return queue into root, a, b
        // and the folder queue into a. The heads now differ, so the root is returned; the next
        // call finds a at both heads and lists it.
        if (!foldersToEnumerate_.empty() && foldersToEnumerate_.front().node == nodesToReturn_.front().node) {
            const Pending folder = std::move(foldersToEnumerate_.front());
            foldersToEnumerate_.pop_front();
            list(folder);
            continue;
        }
        MatchingNodePtr head = std::move(nodesToReturn_.front().node);
        nodesToReturn_.pop_front();
        if (const auto folder = std::dynamic_pointer_cast<MatchingDirectoryNode>(head)) {
            if (auto info = folder->mediaLibraryInfo()) matchingNodesFactory_->addMediaLibraryNode(folder, std::move(info));
        }
        return head;
    }
    return nullptr;
}

void FileSystemEnumeration::list(const Pending& folder) {
    // The cast holds because enqueue() puts only directory nodes in the folder queue.
    const auto folderNode = std::static_pointer_cast<MatchingDirectoryNode>(folder.node);
    if (!folderNode->isEnumerationAllowed() || !folderNode->url()) return;
    const fs::FolderPath folderPath(*root_, folder.relativePath);
    auto listing = lister_.list(*root_, folder.relativePath, folder.stat);
    if (!listing) {
        folderNode->markUnseenContent();
        handleEnumerationError(folderPath.get(), listing.error());
        return;
    }
    if (!listing->problems.empty()) folderNode->markUnseenContent();
    for (const auto& problem : listing->problems) {
        const auto* path = problem.info(Error::kFilePathKey);
        const auto* location = path ? std::get_if<std::filesystem::path>(path) : nullptr;
        handleEnumerationError(location ? *location : folderPath.get(), problem);
    }
    for (auto& entry : listing->entries) {
        if (entry.isPseudoFilesystem) continue;
        auto attributes = nodeAttributeFieldsFromEntryStat(entry.stat, entry.name, &folder.stat, credentials_);
        if (!attributes) continue;  // a FIFO, socket or device: no node, never opened
        const bool isFolder = entry.stat.isDirectory();
        // Files are not checked, so two hard links to one file can both get nodes. A folder is
        // marked even if its node is refused below, so a later alias of it gives none either.
        if (isFolder && !visitedFolders_.insert(entry.stat.identity).second) continue;
        // The folder's URL's path is folderPath: the root's is the root's path, and every other
        // folder's was made here.
        auto parts = matchingNodesFactory_->walkedEntryParts(folderNode->locationPtr(), entry.name, folderPath,
                                                             std::move(*attributes));
        if (!parts) continue;
        auto node = makeNode(folderNode, std::move(parts->location), std::move(parts->attributes));
        if (!node) continue;
        enqueue({std::move(node), plainWalkChildPath(folder.relativePath, entry.name), entry.stat});
    }
}

}  // namespace quorin
