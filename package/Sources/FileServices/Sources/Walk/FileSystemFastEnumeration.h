#pragma once
// FileSystemFastEnumeration: the parallel folder walk of scans and of the duplicates monitor.
//
// Every folder, and every root, is handled by its own operation on the caller's operation queue;
// the files a folder lists are handled one after another in that folder's operation, just after
// the folder (a queue holding an operation per file would keep every file node alive at once).
// The work of each node first asks the walk's status: paused, it parks (resumeQueuedRequests()
// queues the parked work again, each piece once, in parking order); canceled, it ends without a
// trace; allowed, it lists the node when the node is an enumerable folder, queues one operation
// per kept child folder, hands the node to `processNode`, then handles the kept files. So
// `processNode` sees each node exactly once, a folder after its child folders' operations were
// queued (usually before they run) and before its files.
//
// Listing (over fs::DirectoryLister):
// - A root is opened once (one O_PATH descriptor, shared by the operations below it); each folder
//   is opened beneath it without following any link, read with getdents64 and closed before its
//   children are queued, so no more folders are open than operations run at once.
// - Every entry is stated exactly once; its node's attributes come from that statx record, and no
//   one stats the item again. FIFOs, sockets and devices get no node and are never opened.
// - Symbolic links below a root are nodes of their own and never followed. A root that is a link
//   is resolved once: what it names is walked, under the root's path as given. Mount points are crossed; folders on
//   pseudo filesystems (proc, sysfs, ...) give nothing.
// - A folder reached a second time (a bind-mount alias, a repeated root, an extra root naming a
//   folder already reached) gives no node at all: identity is the folder's (device, inode), kept
//   for the walk's lifetime.
// - A folder that cannot be listed is still processed, without children; the failure is logged
//   with code -31011 and its location, as is any entry that cannot be stated. A root that cannot
//   be opened or listed, or that lies on a pseudo filesystem, is also handed to `rootNotWalked`;
//   a folder below a root that cannot be listed, and an entry that cannot be stated, to
//   `notListed`. An entry that vanished between the listing and its statx is left out.
// - Folders that are media libraries are never opened; folders holding a bundle are opened only
//   when bundles may be. A folder holding the Music application's media folder and a library
//   database file becomes a Music/iTunes library (when the rules detect media libraries): none of
//   its children is processed.
// - Children whose matching is not allowed are recorded in their folder with their disk size and
//   no hash. Without `recursively`, child folders are dropped: only a root's files are handled.
//
// Threads: operations run as many at once as the queue allows. The filter, the factory and
// `processNode` are called from many operations at once. The parked work is kept under a lock
// that is never held while operations are queued. Each queued operation keeps the walk alive.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "FileServices/Sources/Matching/MatchingNodesFactory.h"
#include "FileServices/Sources/Walk/FileSystemEnumerator.h"
#include "FileServices/Sources/Walk/MediaFolderTest.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "platform/fs/AccessRights.h"
#include "platform/fs/DirectoryLister.h"

namespace quorin {

struct FastEnumerationOptions {
    std::shared_ptr<const fs::SystemCalls> systemCalls;              // null: the live calls
    std::shared_ptr<const fs::PseudoFilesystems> pseudoFilesystems;  // null: the live mount table
    // Null: made from MusicLibraryLocation::shared() when the walk is created.
    std::shared_ptr<const MediaFolderTest> mediaFolderTest;
    Logger* logger = nullptr;  // null: the shared logger
    // Called once for each root that gives nothing because it cannot be walked: it cannot be opened,
    // its own listing fails, or it lies on a pseudo filesystem. The error names the root. A root
    // already reached is not reported. Called from the enumerating thread or from operations.
    std::function<void(const std::filesystem::path& root, const Error& reason)> rootNotWalked;
    // Called once for each folder below a root whose entries could not be listed (it could not be
    // opened or read, or it was replaced since its own folder was listed), and for each entry of a
    // listed folder that could not be stated: what they hold took no part in the walk. The error
    // names the path. Called from operations.
    std::function<void(const std::filesystem::path& path, const Error& reason)> notListed;
};

class FileSystemFastEnumeration final : public FileSystemEnumerator,
                                        public LoggingObject,
                                        public std::enable_shared_from_this<FileSystemFastEnumeration> {
public:
    using ProcessNode = std::function<void(const MatchingNodePtr& node, const EnumerationFilterPredicate& filter)>;

    using Options = FastEnumerationOptions;

    // The queue must outlive the walk's operations; the factory is kept by the walk.
    static std::shared_ptr<FileSystemFastEnumeration> create(std::shared_ptr<MatchingNodesFactory> matchingNodesFactory,
                                                             bool isBundleEnumerationAllowed,
                                                             std::shared_ptr<FileSystemEnumerationOperationQueue> operationQueue,
                                                             ProcessNode processNode, Options options = {});

    // Builds each root's node on the calling thread and queues one operation for it. A root that
    // cannot be opened, or lies on a pseudo filesystem, is logged and reported; a root already
    // reached gives nothing.
    void enumerate(const std::vector<EnumerationSpecification>& specifications, bool recursively,
                   FileSystemEnumerationStatusFunction status) override;
    void resumeQueuedRequests() override;
    std::size_t queuedRequestCount() const;

    const std::shared_ptr<MatchingNodesFactory>& matchingNodesFactory() const { return matchingNodesFactory_; }
    bool isBundleEnumerationAllowed() const { return isBundleEnumerationAllowed_; }

    std::string logAuthor() const override { return "FileSystemEnumeration"; }
    Logger& logger() const override { return options_.logger ? *options_.logger : LoggingObject::logger(); }
    // Logs -31011 with the underlying error and the location; the walk goes on (always true).
    bool handleEnumerationError(const std::optional<std::filesystem::path>& location, const Error& error) const;

private:
    // Logs the failure and hands it to `rootNotWalked`.
    void reportRootNotWalked(const std::filesystem::path& root, const Error& reason) const;
    // Logs the failure and hands it to `notListed`.
    void reportNotListed(const std::filesystem::path& path, const Error& reason) const;

    // The parked or queued work of one node.
    struct EnumerationRequest {
        MatchingNodePtr node;
        std::shared_ptr<const EnumerationSpecification> scanLocation;
        MatchingDirectoryNodePtr parentNode;
        bool recursively = true;
        std::shared_ptr<const FileSystemEnumerationStatusFunction> status;
        // Where the node lies below its open root, and what the one statx of it said.
        std::shared_ptr<const fs::WalkRoot> root;
        std::string relativePath;
        fs::EntryStat stat;
    };

    FileSystemFastEnumeration(std::shared_ptr<MatchingNodesFactory> matchingNodesFactory, bool isBundleEnumerationAllowed,
                              std::shared_ptr<FileSystemEnumerationOperationQueue> operationQueue, ProcessNode processNode,
                              Options options);

    void addOperation(EnumerationRequest request);
    // The body of one operation.
    void enumerate(EnumerationRequest request);
    bool isListable(const MatchingNode& node) const;
    // The children to queue; none when the folder turned out to be a Music/iTunes library.
    std::vector<EnumerationRequest> listChildren(const EnumerationRequest& folder, const MatchingDirectoryNodePtr& folderNode);
    // `name` is the entry's name in `parentNode`, and `folderPath` the folder's path; a root has no
    // parent node, gives its own path as `folderPath`, and its name is not read. The entry's path
    // is joined only when its location cannot be made from the folder's.
    MatchingNodePtr buildNode(const MatchingDirectoryNodePtr& parentNode, const EnumerationSpecification& specification,
                              const fs::FolderPath& folderPath, std::string_view name,
                              NodeAttributes::Fields&& attributes) const;
    // True the first time a folder (or a root of any kind) is met.
    bool admit(const fs::FileIdentity& identity);

    const std::shared_ptr<MatchingNodesFactory> matchingNodesFactory_;
    const bool isBundleEnumerationAllowed_;
    const std::shared_ptr<FileSystemEnumerationOperationQueue> operationQueue_;
    const ProcessNode processNode_;
    const Options options_;
    const fs::DirectoryLister lister_;
    const fs::ProcessCredentials credentials_;

    mutable std::mutex queuedRequestsLock_;
    std::vector<EnumerationRequest> queuedRequests_;

    std::mutex visitedLock_;
    std::unordered_set<fs::FileIdentity, fs::FileIdentityHash> visitedFolders_;
};

}  // namespace quorin
