#pragma once
// FileSystemEnumeration: the plain folder walk. One tree, walked on the caller's thread, one node
// per nextNode() call until it answers none, so a caller can stop between any two nodes (the
// library enumerations walk a library's media folders with it and stop on cancellation).
//
// Order: breadth-first. The root first, then the root's children in the order the lister gave
// them, then the grandchildren, and so on. A folder is listed just before it is handed out, so a
// caller that stops early has listed no more than the folders already handed out plus one.
//
// Listing (over fs::DirectoryLister, as the fast walk):
// - the root is opened once; each folder is opened beneath it without following any link and
//   must still be the folder that was stated; every entry is stated exactly once and its node's
//   attributes come from that record;
// - symbolic links are nodes of their own and never followed; FIFOs, sockets and devices get no
//   node and are never opened; a folder reached a second time ((device, inode), a bind-mount
//   alias) gives no node;
// - a folder whose node may not be entered (isEnumerationAllowed) or has no URL is handed out
//   without its children; a folder that cannot be listed is handed out without children and
//   logged with code -31011 ("underlying error", "location"), as is every entry that cannot be
//   stated; the walk goes on with the next entry.
// - a folder node carrying media-library facts is reported to the factory (addMediaLibraryNode)
//   when it is handed out, not when it is built.
//
// Nodes are made by the node builder when one is given, else by the factory; either may refuse an
// item (no node, no log). Not thread-safe: one caller drives a walk at a time.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "FileServices/Sources/Matching/MatchingNodesFactory.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "base/Sources/FileUrl.h"
#include "platform/fs/AccessRights.h"
#include "platform/fs/DirectoryLister.h"

namespace quorin {

struct PlainWalkOptions {
    std::shared_ptr<const fs::SystemCalls> systemCalls;  // null: the live calls
    Logger* logger = nullptr;                             // null: the shared logger
};

class FileSystemEnumeration final : public LoggingObject {
public:
    using NodeBuilder = std::function<MatchingNodePtr(MatchingNodesFactory& factory, const MatchingDirectoryNodePtr& parentNode,
                                                      NodeLocationPtr location, NodeAttributesPtr attributes)>;
    using Options = PlainWalkOptions;

    // Builds the root's node at once (under `parentNode`); a root that cannot be opened or gets no
    // node leaves the walk empty (logged when it cannot be opened).
    FileSystemEnumeration(const FileUrl& url, ScanLocationPtr scanLocation, std::shared_ptr<MatchingNodesFactory> matchingNodesFactory,
                          MatchingDirectoryNodePtr parentNode, NodeBuilder nodeBuilder, Options options = {});

    // The next node, or null once the walk is over.
    MatchingNodePtr nextNode();

    std::string logAuthor() const override { return "FileSystemEnumeration"; }
    Logger& logger() const override { return options_.logger ? *options_.logger : LoggingObject::logger(); }
    // Logs -31011 with the underlying error and the location; the walk goes on (always true).
    bool handleEnumerationError(const std::optional<std::filesystem::path>& location, const Error& error) const;

private:
    // A node still to be handed out, with where it lies below the root and its one statx record.
    struct Pending {
        MatchingNodePtr node;
        std::string relativePath;
        fs::EntryStat stat;
    };

    MatchingNodePtr makeNode(const MatchingDirectoryNodePtr& parentNode, NodeLocationPtr location, NodeAttributesPtr attributes);
    void enqueue(Pending pending);
    void list(const Pending& folder);

    const ScanLocationPtr scanLocation_;
    const std::shared_ptr<MatchingNodesFactory> matchingNodesFactory_;
    const NodeBuilder nodeBuilder_;
    const Options options_;
    const fs::DirectoryLister lister_;
    const fs::ProcessCredentials credentials_;
    std::shared_ptr<const fs::WalkRoot> root_;
    std::deque<Pending> nodesToReturn_;
    // The folders among nodesToReturn_, in the same order.
    std::deque<Pending> foldersToEnumerate_;
    std::unordered_set<fs::FileIdentity, fs::FileIdentityHash> visitedFolders_;
};

}  // namespace quorin
