/*
 * Walks trees in parallel by turning each root and each kept child folder into a request that runs
 * on the caller's queue. The public enumerate() opens the roots and queues their requests; the
 * private one runs a request, lists its folder through listChildren(), queues the child folders
 * and works through the files itself. The walk's own changing state is the list of parked requests
 * and the set of visited identities, each behind its own lock. A paused request stays in that list
 * until resumeQueuedRequests() queues it again.
 */
#include "FileServices/Sources/Walk/FileSystemFastEnumeration.h"

#include <utility>

#include "FileModel/Sources/ItemInfo/BundleInfo.h"
#include "FileModel/Sources/Node/NodeAttributesFromStat.h"
#include "FileServices/Sources/FileServicesError.h"
#include "platform/fs/FsError.h"

namespace quorin {

namespace {

// The path below the walk's root of a folder's entry, for a request that lists it. Made at its
// exact length: a deep folder's requests wait in the queue, each with its path.
std::string childRelativePath(const std::string& parent, const std::string& name) {
    // For "photos" and "a.jpg" the reserve below is 6 + 1 + 5 = 12 bytes, so the appends need no
    // further growth. A child of the root has no parent part and no leading slash.
    if (parent.empty()) return name;
    std::string path;
    path.reserve(parent.size() + 1 + name.size());
    path.append(parent).append(1, '/').append(name);
    return path;
}

}  // namespace

// The constructor is private, which rules out std::make_shared here. The walk has to be owned by a
// shared_ptr because addOperation() calls shared_from_this().
std::shared_ptr<FileSystemFastEnumeration> FileSystemFastEnumeration::create(
    std::shared_ptr<MatchingNodesFactory> matchingNodesFactory, bool isBundleEnumerationAllowed,
    std::shared_ptr<FileSystemEnumerationOperationQueue> operationQueue, ProcessNode processNode, Options options) {
    return std::shared_ptr<FileSystemFastEnumeration>(new FileSystemFastEnumeration(
        std::move(matchingNodesFactory), isBundleEnumerationAllowed, std::move(operationQueue), std::move(processNode),
        std::move(options)));
}

FileSystemFastEnumeration::FileSystemFastEnumeration(std::shared_ptr<MatchingNodesFactory> matchingNodesFactory,
                                                     bool isBundleEnumerationAllowed,
                                                     std::shared_ptr<FileSystemEnumerationOperationQueue> operationQueue,
                                                     ProcessNode processNode, Options options)
    : matchingNodesFactory_(std::move(matchingNodesFactory)),
      isBundleEnumerationAllowed_(isBundleEnumerationAllowed),
      operationQueue_(std::move(operationQueue)),
      processNode_(std::move(processNode)),
      options_([&] {
          // The default is filled in before options_ becomes const, so listChildren() can
          // dereference mediaFolderTest without a null check. lister_ is initialized after this
          // and reads the finished options_.
          if (!options.mediaFolderTest) {
              options.mediaFolderTest =
                  std::make_shared<const MediaFolderTest>(MediaFolderTest::forLocation(*MusicLibraryLocation::shared()));
          }
          return std::move(options);
      }()),
      lister_(options_.systemCalls, options_.pseudoFilesystems),
      credentials_(fs::ProcessCredentials::current()) {}

bool FileSystemFastEnumeration::handleEnumerationError(const std::optional<std::filesystem::path>& location,
                                                       const Error& error) const {
    std::vector<LoggingContextTag> tags{LoggingContextTag::underlyingError(error)};
    if (location) tags.push_back(LoggingContextTag::location(*location));
    Error failure = makeError(FileServicesError::enumerationFailedOnURL);
    failure.setUnderlying(error);
    logError(failure, tags);
    return true;
}

void FileSystemFastEnumeration::reportRootNotWalked(const std::filesystem::path& root, const Error& reason) const {
    handleEnumerationError(root, reason);
    if (options_.rootNotWalked) options_.rootNotWalked(root, reason);
}

void FileSystemFastEnumeration::reportNotListed(const std::filesystem::path& path, const Error& reason) const {
    handleEnumerationError(path, reason);
    if (options_.notListed) options_.notListed(path, reason);
}

// The test and the insertion are one step under the lock: when two operations meet the same folder
// at once, exactly one gets true. Identities are not removed again, so a second enumerate() call
// on this walk skips a root it already reached.
bool FileSystemFastEnumeration::admit(const fs::FileIdentity& identity) {
    std::lock_guard lock(visitedLock_);
    return visitedFolders_.insert(identity).second;
}

void FileSystemFastEnumeration::enumerate(const std::vector<EnumerationSpecification>& specifications, bool recursively,
                                          FileSystemEnumerationStatusFunction status) {
    // One status function is shared by all requests of this call, so no request carries a copy of
    // its own.
    const auto sharedStatus = std::make_shared<const FileSystemEnumerationStatusFunction>(std::move(status));
    for (const auto& specification : specifications) {
        auto opened = lister_.openRoot(specification.url.path());
        if (!opened) {
            reportRootNotWalked(specification.url.path(), opened.error());
            continue;
        }
        auto root = std::move(opened).value();
        const fs::EntryStat& stat = root->stat();
        // Only a directory root is turned away here; a single file given as a root goes on to get
        // its node.
        if (stat.isDirectory() && root->onPseudoFilesystem()) {
            reportRootNotWalked(root->path(), fs::listerError(fs::ListerErrorCode::pseudoFilesystemRoot, root->path(), 0));
            continue;
        }
        // Roots of every kind: a file given twice is not handled twice either.
        if (!admit(stat.identity)) continue;
        // The requests outlive this call, so they hold a copy of the specification and not a
        // reference into the caller's vector.
        auto shared = std::make_shared<const EnumerationSpecification>(specification);
        auto attributes = nodeAttributeFieldsFromEntryStat(stat, root->path().filename(), nullptr, credentials_);
        if (!attributes) continue;  // a FIFO, socket or device is never a node
        auto node = buildNode(nullptr, *shared, root->path(), {}, std::move(*attributes));
        if (!node) continue;
        // The empty relative path marks the request as a root's; listChildren() relies on it to
        // choose which failure report to make.
        addOperation({std::move(node), std::move(shared), nullptr, recursively, sharedStatus, std::move(root), {}, stat});
    }
}

void FileSystemFastEnumeration::resumeQueuedRequests() {
    std::vector<EnumerationRequest> requests;
    {
        std::lock_guard lock(queuedRequestsLock_);
        // Swapping leaves an empty list behind. A request that finds the walk paused again is
        // parked there for the next resume, and the loop below does not pick it up a second time.
        requests.swap(queuedRequests_);
    }
    for (auto& request : requests) addOperation(std::move(request));
}

// Counts parked requests only, not those waiting in the operation queue. Operations may change the
// number as soon as the lock is released.
std::size_t FileSystemFastEnumeration::queuedRequestCount() const {
    std::lock_guard lock(queuedRequestsLock_);
    return queuedRequests_.size();
}

void FileSystemFastEnumeration::addOperation(EnumerationRequest request) {
    // std::function needs a copyable callable: the request travels in a shared box.
    auto box = std::make_shared<EnumerationRequest>(std::move(request));
    // The request is moved out of the box, so the callable is good for a single run, which is what
    // the queue promises.
    operationQueue_->addOperation([self = shared_from_this(), box] { self->enumerate(std::move(*box)); });
}

MatchingNodePtr FileSystemFastEnumeration::buildNode(const MatchingDirectoryNodePtr& parentNode,
                                                     const EnumerationSpecification& specification,
                                                     const fs::FolderPath& folderPath, std::string_view name,
                                                     NodeAttributes::Fields&& attributes) const {
    // An entry's location grows from its folder's: the folder was reached in the same scan location,
    // and its URL's path is the entry's folder path.
    if (parentNode && parentNode->location().scanLocation() == specification.scanLocation) {
        auto parts = matchingNodesFactory_->walkedEntryParts(parentNode->locationPtr(), name, folderPath, std::move(attributes));
        if (!parts) return nullptr;
        return matchingNodesFactory_->buildNode(parentNode, std::move(parts->location), std::move(parts->attributes));
    }
    // Read before the attributes are moved into the node further down.
    const bool isDirectory = attributes.vnodeType == VNodeType::directory;
    auto location = matchingNodesFactory_->location(FileUrl(parentNode ? folderPath.get() / name : folderPath.get(), isDirectory),
                                                    specification.scanLocation);
    if (!location) return nullptr;
    return matchingNodesFactory_->buildNode(parentNode, std::move(location), std::make_shared<NodeAttributes>(std::move(attributes)));
}

// A folder that fails one of these tests is still handed to processNode_, but marked as having
// unseen content. A library recognized only by its contents passes here and gets its type later,
// in listChildren().
bool FileSystemFastEnumeration::isListable(const MatchingNode& node) const {
    return node.isEnumerationAllowed() && (isBundleEnumerationAllowed_ || !node.attributes().hasBundle()) &&
           !node.type().isMediaLibrary() && node.url().has_value();
}

void FileSystemFastEnumeration::enumerate(EnumerationRequest request) {
    switch ((*request.status)()) {
        case FileSystemEnumerationStatus::paused: {
            std::lock_guard lock(queuedRequestsLock_);
            // The whole request is parked, with its open root and stat record, so resuming needs
            // no new lookup. Nothing has been listed or processed at this point, and the work
            // starts again from the status check.
            queuedRequests_.push_back(std::move(request));
            return;
        }
        case FileSystemEnumerationStatus::canceled:
            return;
        case FileSystemEnumerationStatus::allowed:
            break;
    }
    const auto folder = std::dynamic_pointer_cast<MatchingDirectoryNode>(request.node);
    std::vector<EnumerationRequest> files;
    if (folder && isListable(*folder)) {
        auto children = listChildren(request, folder);
        // Most entries are files: grown one by one, a large folder's requests would be moved many times.
        files.reserve(children.size());
        for (auto& child : children) {
            if (std::dynamic_pointer_cast<MatchingDirectoryNode>(child.node)) {
                addOperation(std::move(child));
            } else {
                files.push_back(std::move(child));
            }
        }
    } else if (folder) {
        folder->markUnseenContent();  // not entered: its contents are unknown
    }
    if (folder) {
        // This has to follow the listing: listChildren() may just have turned the folder into a
        // library and reset its bundle info.
        if (auto info = folder->mediaLibraryInfo()) matchingNodesFactory_->addMediaLibraryNode(folder, std::move(info));
    }
    processNode_(request.node, request.scanLocation->filter);
    // A file's work runs here rather than in an operation of its own: a queue holding an operation
    // per file would keep every file node of the tree alive at once. Each still asks the status.
    for (auto& file : files) enumerate(std::move(file));
}

// Lists one folder and returns the requests for the children to handle. Flags and counts are
// gathered over all entries first, because whether the folder is a library, and whether some
// content went unseen, is known only after the last one.
std::vector<FileSystemFastEnumeration::EnumerationRequest> FileSystemFastEnumeration::listChildren(
    const EnumerationRequest& folder, const MatchingDirectoryNodePtr& folderNode) {
    const fs::FolderPath folderPath(*folder.root, folder.relativePath);
    auto listing = lister_.list(*folder.root, folder.relativePath, folder.stat);
    if (!listing) {
        folderNode->markUnseenContent();
        if (folder.relativePath.empty()) {
            reportRootNotWalked(folderPath.get(), listing.error());
        } else {
            reportNotListed(folderPath.get(), listing.error());
        }
        return {};
    }
    if (!listing->problems.empty()) folderNode->markUnseenContent();
    for (const auto& problem : listing->problems) {
        const auto* path = problem.info(Error::kFilePathKey);
        const auto* location = path ? std::get_if<std::filesystem::path>(path) : nullptr;
        reportNotListed(location ? *location : folderPath.get(), problem);
    }

    const auto& filter = folder.scanLocation->filter;
    const auto& mediaFolderTest = *options_.mediaFolderTest;
    const auto& libraryFileNames = BundleInfo::iTunesDBFileNames();
    bool holdsMediaFolder = false;
    bool holdsLibraryFile = false;
    std::vector<EnumerationRequest> children;
    children.reserve(listing->entries.size());
    std::size_t entriesWithNodes = 0;
    for (auto& entry : listing->entries) {
        if (entry.isPseudoFilesystem) continue;
        auto attributes = nodeAttributeFieldsFromEntryStat(entry.stat, entry.name, &folder.stat, credentials_);
        if (!attributes) continue;  // a FIFO, socket or device: no node, never opened
        // The filter runs before admit(), so a folder it rejects is not marked as visited and can
        // still be reached through another root.
        if (filter && !filter(EnumeratedItem{folderPath.get() / entry.name, &entry.stat, attributes->UTIType})) continue;
        const bool isFolder = entry.stat.isDirectory();
        // Without recursion, child folders are not entered and so not marked either; a later root
        // naming one of them is still walked.
        if (isFolder && folder.recursively && !admit(entry.stat.identity)) continue;
        auto child = buildNode(folderNode, *folder.scanLocation, folderPath, entry.name, std::move(*attributes));
        if (!child) continue;
        ++entriesWithNodes;
        if (!folder.recursively && isFolder) continue;
        holdsMediaFolder = holdsMediaFolder || mediaFolderTest.containsMediaLibrary(entry.stat.identity, entry.name);
        holdsLibraryFile = holdsLibraryFile || libraryFileNames.count(entry.name) != 0;
        // Only a folder's request is listed; a file's needs no path of its own, and the deepest
        // folder of a tree may hold thousands of files waiting for their turn.
        auto relativePath = std::dynamic_pointer_cast<MatchingDirectoryNode>(child)
                                ? childRelativePath(folder.relativePath, entry.name)
                                : std::string();
        children.push_back({std::move(child), folder.scanLocation, folderNode, folder.recursively, folder.status, folder.root,
                            std::move(relativePath), entry.stat});
    }

    // An entry left out without a node is content the folder's matching cannot see.
    if (entriesWithNodes != listing->entries.size()) folderNode->markUnseenContent();

    // The two signs may come in either order among the entries, hence the test after the loop. The
    // child folders dropped here stay marked as visited, so another path to them gives no node.
    if (holdsMediaFolder && holdsLibraryFile && matchingNodesFactory_->scanRules()->shouldDetectMediaLibraries()) {
        folderNode->setType(NodeType::iTunesLibrary);
        folderNode->resetBundleInfo();
        return {};
    }
    // Runs after the library test, so a folder that became a library gets no such records. The
    // children recorded here are still returned and reach processNode_ like the others.
    for (const auto& child : children) {
        if (!child.node->isMatchingAllowed()) {
            folderNode->insert(std::nullopt, child.node->attributes().diskSize(), child.node->attributes().exactSize());
        }
    }
    return children;
}

}  // namespace quorin
