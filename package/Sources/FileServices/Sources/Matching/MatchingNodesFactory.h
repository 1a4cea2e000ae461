#pragma once
// MatchingNodesFactory: the one object through which matching nodes come into being and reach the
// disk. It builds file, folder and library item nodes (counting each new node in its parent
// folder), performs the slow fetches nodes ask for on first demand (audio, image, bundle and
// media-library facts), offers the scan's validator and the current Music library path (each
// worked out once), and records the fetches in progress in the process-wide fetch log when
// `shouldLog` is on (the monitor turns it off and pays nothing for it).
//
// No operation reports an error: a fetch that cannot be done answers none (and the node keeps the
// failed state). Audio and image reading errors are logged in debug mode only.
//
// Threads: nodes are built and fetches run on the callers' threads, several at once; the factory's
// own state (rules, validator, current Music library path) is kept under locks. It is an execution
// context of its own: work bound to it runs on `internalQueue` while its release pool lives. It is
// owned by a shared pointer; the nodes it built hold it weakly and may outlive it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "FileServices/Sources/Matching/CurrentMusicLibrary.h"
#include "FileServices/Sources/Matching/MatchingDirectoryNode.h"
#include "FileServices/Sources/Matching/MatchingFileNode.h"
#include "FileServices/Sources/Matching/MatchingITunesItemNode.h"
#include "FileServices/Sources/Matching/MatchingNodesFactoryInterface.h"
#include "FileServices/Sources/Matching/MatchingPhotosItemNode.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "Tools/Sources/TZURLResolver.h"
#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/ReleasePool.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/fs/DirectoryLister.h"

namespace quorin {

class MatchingNodesFactory : public MatchingNodesFactoryInterface, public LoggingObject {
public:
    struct Readers {
        // Image facts and perceptual hashes.
        std::shared_ptr<const ImageFactsReader> images;
        // The Music/iTunes library in use; none known when null.
        std::shared_ptr<const CurrentMusicLibrary> musicLibrary;
    };

    MatchingNodesFactory(std::shared_ptr<const ExtendedScanRules> scanRules, std::shared_ptr<const TZURLResolver> resolver,
                         std::shared_ptr<dispatch::SerialQueue> internalQueue, bool shouldLog, Readers readers);
    ~MatchingNodesFactory() override;
    MatchingNodesFactory(const MatchingNodesFactory&) = delete;
    MatchingNodesFactory& operator=(const MatchingNodesFactory&) = delete;

    std::string logAuthor() const override { return "MatchingNodesFactory"; }
    const std::shared_ptr<dispatch::SerialQueue>& internalQueue() const { return internalQueue_; }
    dispatch::ExecutorPtr executor() const { return internalQueue_; }
    const dispatch::ReleasePool& releasePool() const { return releasePool_; }
    dispatch::ExecutionContext executionContext() const { return dispatch::ExecutionContext(executor(), releasePool_); }
    bool shouldLog() const { return shouldLog_; }
    const std::shared_ptr<const TZURLResolver>& resolver() const { return resolver_; }

    std::shared_ptr<const ExtendedScanRules> scanRules() const override;
    // Replaces the rules object; a validator made before keeps the rules it was made with.
    void setScanRules(std::shared_ptr<const ExtendedScanRules> scanRules);
    // Made on the first read from the rules and resolver of that moment, then kept.
    std::shared_ptr<const NodesValidator> validator() override;
    void setValidator(std::shared_ptr<const NodesValidator> validator);
    // Asked of the current-library reader once, on the first read (absence included).
    std::optional<std::string> pathOfCurrentITunesLibrary();
    void setPathOfCurrentITunesLibrary(std::optional<std::string> path);

    // --- Building nodes.
    // A folder node for a folder, a file node for a regular file or a symbolic link. With a parent
    // the node is counted in it (see MatchingDirectoryNode::addChildNode). `volumeURL` is not used.
    MatchingNodePtr buildNode(const MatchingDirectoryNodePtr& parentNode, NodeLocationPtr location, NodeAttributesPtr attributes,
                              const std::optional<FileUrl>& volumeURL = std::nullopt);
    // None when the resolver gives no abbreviated components for the URL, or the URL is not inside
    // the scan location.
    std::shared_ptr<NodeLocation> location(const FileUrl& url, const ScanLocationPtr& scanLocation) const;
    // The same for the entry `name` of a folder whose location this factory made, `url` being the
    // URL of the folder's path and the name: worked out from the folder's location where it can be
    // (see NodeLocation::makeChild), so the walk does not normalise every path from its root. The
    // URL becomes the location's own.
    std::shared_ptr<NodeLocation> childLocation(const NodeLocationPtr& folder, std::string_view name, FileUrl url) const;
    // The same for a walk, where `folderPath` is the folder's URL's path and `isDirectory` the
    // entry's folder mark: the location's URL is put together from the folder's when read (see
    // NodeLocation::makeWalkedChild); only a location worked out from the entry's path keeps one,
    // and only then is the path joined (joining it cost the walk more than the rest of an entry's
    // location).
    std::shared_ptr<NodeLocation> walkedChildLocation(const NodeLocationPtr& folder, std::string_view name,
                                                      const fs::FolderPath& folderPath, bool isDirectory) const;
    // The location walkedChildLocation() gives for a walked entry and the attributes made from
    // `fields`, sharing one heap block when the location is made below the folder's (see
    // NodeLocation::makeWalkedChildWith): every entry of a walk keeps both. None when there is no
    // location.
    struct WalkedEntryParts {
        NodeLocationPtr location;
        NodeAttributesPtr attributes;
    };
    std::optional<WalkedEntryParts> walkedEntryParts(const NodeLocationPtr& folder, std::string_view name,
                                                     const fs::FolderPath& folderPath,
                                                     NodeAttributes::Fields&& fields) const;
    // None without any member file. The item stands on its master, else its preview, else its first
    // thumbnail: its location is that file's below the library's scan location; its attributes
    // carry that file's kind and dates with zero sizes.
    std::shared_ptr<MatchingPhotosItemNode> buildPhotosLibraryItem(const MatchingDirectoryNodePtr& libraryNode,
                                                                   PhotosItemInfoPtr photosItemInfo, MatchingNodePtr masterNode,
                                                                   MatchingNodePtr previewNode,
                                                                   std::vector<MatchingNodePtr> thumbnailNodes);

    // A track of a Music/iTunes library; no folder counts it.
    std::shared_ptr<MatchingITunesItemNode> buildITunesItemNode(QNITunesLibraryItemIdentifierPtr mediaItemIdentifier,
                                                                ITunesItemInfoPtr iTunesItemInfo, NodeLocationPtr location,
                                                                const MatchingDirectoryNodePtr& libraryNode, NodeAttributesPtr attributes);

    // --- Media-library registry: the library folders met during the scan, with their stored form.
    // Kept under its own lock, so it may be read from any thread.
    struct MediaLibraryNodeInfo {
        QNDirectoryNodePtr node;
        bool didScan = false;
    };
    // Builds the folder's stored node and registers it as not scanned (replacing an earlier entry of
    // the folder) on the caller's thread, so the library is registered before any of its items is
    // built. The info is not kept.
    void addMediaLibraryNode(const MatchingDirectoryNodePtr& libraryNode, MediaLibraryInfoPtr mediaLibraryInfo);
    // Marks a registered library as scanned; a folder never registered is left alone.
    void didScanMediaLibraryNode(const MatchingDirectoryNode& libraryNode);
    // The stored nodes of the registered libraries marked scanned, in no particular order.
    std::vector<QNDirectoryNodePtr> fetchMediaLibraryNodes() const;
    QNDirectoryNodePtr storableMediaLibraryNode(const MatchingDirectoryNode& libraryNode) const override;

    // --- Fetches for nodes.
    AudioInfoPtr fetchAudioInfo(const MatchingNode& node) override;
    ImageFactsFetch fetchImageInfo(const MatchingNode& node, bool wantsHash, ImageInfoPtr knownImageInfo) override;
    BundleInfoPtr fetchBundleInfo(const MatchingNode& node) override;
    MediaLibraryInfoPtr fetchMediaLibraryInfo(const MatchingDirectoryNode& node) override;

    // Whether a library version lies in the tested range of its kind: never without a version; a
    // bound the rules do not give is no bound.
    bool isTestedVersion(const std::optional<Version>& version, NodeType type) const;

    // --- The process-wide fetch log (MatchingNodesFetchLog), written only when `shouldLog`.
    void didStartFetching(std::string_view kind, const MatchingNode& node) const;
    void didFinishFetching(const MatchingNode& node) const;
    static void getLogs(std::function<void(std::vector<std::string>)> completion);

private:
    // Whether the entry `name` may be the very folder an abbreviation stands for: its location is
    // then worked out from its whole path.
    bool mayBeAbbreviated(std::string_view name) const;
    ImageFactsFetch fetchPhotosItemImageInfo(const MatchingPhotosItemNode& item) const;
    ImageFactsFetch fetchFileImageInfo(const MatchingNode& node, bool wantsHash, ImageInfoPtr knownImageInfo) const;
    // Whether the node's file is of a type the image reader reads.
    bool readsImageFile(const MatchingNode& node) const;

    const std::shared_ptr<dispatch::SerialQueue> internalQueue_;
    dispatch::ReleasePool releasePool_;
    const std::shared_ptr<const TZURLResolver> resolver_;
    const bool shouldLog_;
    const Readers readers_;

    // Guards the two below. Every node of a walk reads both, from every walking thread, and they
    // are set about once a scan: readers share it, so they never put one another to sleep.
    mutable std::shared_mutex mutex_;
    std::shared_ptr<const ExtendedScanRules> scanRules_;
    std::shared_ptr<const NodesValidator> validator_;
    struct RegistryEntry {
        MatchingDirectoryNodePtr folder;  // keeps the key alive
        MediaLibraryNodeInfo info;
    };
    mutable std::mutex registryMutex_;
    std::unordered_map<const MatchingDirectoryNode*, RegistryEntry> registry_;
    // Held while the reader is asked, so it is asked once; guards nothing else.
    std::mutex musicLibraryMutex_;
    std::optional<std::optional<std::string>> pathOfCurrentITunesLibrary_;
};

}  // namespace quorin
