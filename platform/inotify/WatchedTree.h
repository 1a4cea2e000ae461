#pragma once
// WatchedTree: the folders one tree watcher watches, and the translation of the hub's events into
// tree events. It lives on the hub's reader thread: nothing in it is locked and nothing else may
// touch it.
//
// - Each watched folder is an entry watch descriptor → (parent descriptor, name bytes); a root's
//   name is its path. An event's path is built by walking up the parents: O(depth). A move inside
//   the tree re-parents one entry; a move out, or onto a skipped name, releases the subtree's
//   watches (O(size of the subtree)).
// - Folders are armed breadth-first: each is opened beneath its root without following a link
//   (DirectoryLister), watched through its descriptor, and only then listed, so an entry made at any
//   time is either in the listing or reported. A folder the lister refuses (replaced, unreadable)
//   is not watched; a folder that cannot be watched is not descended into.
// - The budget counts this tree's watches only. Beyond it, folders met are left unwatched and
//   counted; so are folders the kernel refuses (ENOSPC) or denies (EACCES). One log line per arming
//   says how many (after a walk of every root, and once for the new folders that follow it).
// - The same folder met twice in one arming (a bind mount, roots inside one another) is watched
//   once, where it was met first.
// Cost: about 0.65 KB of heap per watched folder with the hub's share, and 2 s to arm 100,000
// folders (bench/InotifyTreeBench.cpp).

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/fs/DirectoryLister.h"
#include "platform/inotify/InotifyHub.h"
#include "platform/inotify/TreeEvent.h"

namespace quorin::inotify {

// How a watch is added: the hub's addWatch unless a test stands in for it.
using AddWatch =
    std::function<Result<std::unique_ptr<InotifyHub::Watch>>(const std::filesystem::path&, std::uint32_t, InotifyHub::Handler)>;

class WatchedTree {
public:
    struct Host {
        std::function<void(std::filesystem::path path, std::uint32_t flags)> emit;
        // Runs the task on the reader thread after the events of the current read (a hub task that
        // keeps this tree alive).
        std::function<void(std::function<void()>)> post;
        // Asks for expireMoves() at (or soon after) the given time.
        std::function<void(dispatch::MonotonicTime)> wakeAt;
        std::function<dispatch::MonotonicTime()> now;
        std::function<void(const std::string& line)> log;
        AddWatch addWatch;
        // What a watch added calls: it must hand its events to handle() with `token`.
        std::function<InotifyHub::Handler(std::uint64_t token)> handlerFor;
        std::function<bool(const std::filesystem::path& folder)> skipFolder;  // may be empty
        std::size_t budget = 0;
    };

    explicit WatchedTree(Host host);
    ~WatchedTree();
    WatchedTree(const WatchedTree&) = delete;
    WatchedTree& operator=(const WatchedTree&) = delete;

    // Makes `roots` (lexically normal, absolute) the roots, in this order: roots no longer named are
    // released; roots never armed (or released) are armed silently; lost roots and former mount
    // points that exist again are armed and announced with TreeFlag::kRearmed.
    void setRoots(const std::vector<std::filesystem::path>& roots);
    const std::vector<std::filesystem::path>& roots() const { return rootPaths_; }

    // An event of the watch added with `token` (never the overflow, see rescan()). Events of a
    // watch this tree let go of, or replaced, are ignored.
    void handle(const Event& event, std::uint64_t token);
    // Moves whose second half did not come within their time are moves out of the tree.
    void expireMoves();

    // After a kernel queue overflow: every root walked again (missed folders armed, moved ones put
    // where they are now, vanished ones released), then TreeFlag::kOverflowed on each root.
    void rescan();
    // Lost roots and former mount points that exist again are armed, announced with kRearmed.
    void retryLost();
    // Every watch released; each root is armed silently by the next setRoots().
    void releaseAll();

    std::size_t watchedFolders() const { return nodes_.size(); }
    // The counts of TreeWatcherStats this tree keeps.
    void fillStats(TreeWatcherStats& stats) const;

private:
    struct Node {
        int parent = -1;   // watch descriptor of the parent folder; -1 for a root
        std::string name;  // the root's path for a root
        std::uint64_t device = 0;
        fs::FileIdentity identity;
        std::uint64_t pass = 0;  // the last arming that met it
        std::uint64_t token = 0;  // of its watch
        std::unique_ptr<InotifyHub::Watch> watch;
        std::unordered_map<std::string, int> children;  // watched sub-folders by name
    };
    enum class RootCondition : std::uint8_t {
        unarmed,    // armed silently when next asked
        watched,
        lost,       // missing, moved or deleted: armed (and announced) once a folder is there
        unmounted,  // its own filesystem went: armed (and announced) once a mount is there again
    };
    struct Root {
        std::filesystem::path path;
        RootCondition condition = RootCondition::unarmed;
        int descriptor = -1;
        bool mountRoot = false;  // the root of its filesystem's mount when last armed
    };
    // A folder below a watched one whose filesystem was unmounted.
    struct FormerMount {
        int parent;
        std::string name;
    };
    struct PendingMove {
        int parent;
        std::string name;
        int descriptor;  // the moved folder's watch, -1 when it was not watched
        bool waitedOneRead = false;
        dispatch::MonotonicTime deadline;
    };
    struct Target {
        std::size_t root;  // index into the arming's opened roots
        int parent;
        std::string name;
        std::string relative;  // below the root, "" for the root
        fs::EntryStat stat;
    };
    struct Arming;

    std::filesystem::path pathOf(int descriptor) const;
    std::string relativeOf(int descriptor) const;  // below its root, "" for a root
    int rootOf(int descriptor) const;              // the descriptor of the root above it
    Root* rootByDescriptor(int descriptor);

    void endOfRead();
    void requestWake(dispatch::MonotonicTime when);
    void entryEvent(int folder, const Event& event);
    void selfEvent(int folder, const Event& event);
    void unmounted(int folder);
    void moveArrived(int folder, const std::string& name, std::uint32_t cookie);
    void resolveMoveOut(const PendingMove& move);

    // Arms the folder `name` that just appeared in the watched `folder`, and what lies below it.
    void armNew(int folder, const std::string& name);
    void arm(Arming& arming, std::deque<Target> queue);
    // Arms the roots that are not watched (announcing those lost before), or with `sweep` every
    // root; answers the arming's pass.
    std::uint64_t armUnwatched(bool sweep);
    void retryFormerMounts();
    void finish(const Arming& arming, bool wholeTree);
    void place(int descriptor, int parent, const std::string& name);
    // Lets go of the folder's watch and of those below it; the kernel's side goes in retireSome().
    void release(int descriptor);
    void retireSome();
    void loseRoot(Root& root, RootCondition condition);

    Host host_;
    std::shared_ptr<const fs::PseudoFilesystems> pseudo_;
    bool watchByDescriptor_;  // through /proc/self/fd: the watch lands on the folder opened
    std::unordered_map<int, Node> nodes_;
    std::unordered_set<fs::FileIdentity, fs::FileIdentityHash> identities_;  // of watched folders
    std::vector<Root> roots_;
    std::vector<std::filesystem::path> rootPaths_;
    std::vector<FormerMount> formerMounts_;
    std::unordered_map<std::uint32_t, PendingMove> moves_;  // by cookie
    std::optional<dispatch::MonotonicTime> wakeRequested_;
    bool endOfReadAsked_ = false;
    std::vector<std::unique_ptr<InotifyHub::Watch>> retiring_;
    bool retirePosted_ = false;
    std::uint64_t pass_ = 0;
    std::uint64_t nextToken_ = 1;
    bool loggedSinceWalk_ = false;
    std::size_t overBudget_ = 0;
    std::size_t refused_ = 0;
    std::size_t unreadable_ = 0;
};

}  // namespace quorin::inotify
