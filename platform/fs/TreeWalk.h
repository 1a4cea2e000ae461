#pragma once
// TreeWalk: a parallel walk of folder trees over DirectoryLister.
//
// Guarantees
// - At most `width` folders are listed at once, on the given executor; so at most `width` folder
//   descriptors are open at a time, besides those the lister keeps to open subfolders from (at most
//   KeptFolders::kDefaultCapacity, whatever the number of roots).
// - Every entry is visited at most once, roots included, and is stated exactly once.
// - A folder reached a second time (a bind-mount alias, a repeated root, an extra root naming a
//   folder already reached, or one that lies inside such a root) gives nothing at all: no visit,
//   no listing. Identity is the folder's (device, inode), kept for the walk's lifetime.
// - Symbolic links below a root are visited as entries of their own and never followed; a root
//   that is a link is resolved once (see DirectoryLister), and its entries' paths start with the
//   root's path as given. FIFOs, sockets and devices are visited with their kind and never opened.
// - Mount points are crossed; folders on pseudo filesystems (proc, sysfs, cgroup, ...) give nothing.
// - With `recursively` false, each root is listed and its non-folder entries visited; folders below
//   a root give nothing.
// - pause(): work that starts while paused is parked in the order it was reached; resume() queues
//   the parked work again in that order, so each parked entry is visited once. cancel(): nothing
//   more is visited; parked work is dropped. A state change does not interrupt a visit under way.
// - A folder's entries are filtered, the folders to descend into queued, its other entries visited,
//   and then the folder itself is visited (after its subfolders were queued, usually before they run).
// - Unreadable folders are reported through `problem` and still visited, without children; entries
//   that vanish while being listed are left out.
//
// Callbacks run on the executor's threads, several at once when width > 1, and must not throw. They
// may call addRoot(), pause(), resume() and cancel(). wait() must not be called from the executor the walk runs on.
// The executor must keep running the walk's tasks until the walk is idle.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/dispatch/Executor.h"
#include "platform/error/Error.h"
#include "platform/fs/DirectoryLister.h"
#include "platform/fs/EntryStat.h"

namespace quorin::fs {

enum class WalkState { allowed, paused, canceled };

// What becomes of an entry a listing found.
enum class Admission {
    skip,     // nothing: not visited, not opened
    visit,    // visited, not opened even when it is a folder
    descend,  // visited and, when it is a folder, listed
};

struct WalkEntry {
    std::filesystem::path path;  // the root's path (lexically normal) followed by raw names
    EntryStat stat;
    std::size_t rootIndex = 0;   // roots are numbered in the order they were added
    std::size_t depth = 0;       // 0 for a root

    bool isRoot() const { return depth == 0; }
};

struct TreeWalkOptions {
    std::size_t width = 1;  // 0 is taken as 1
    bool recursively = true;
    std::shared_ptr<const SystemCalls> systemCalls;              // null: the live calls
    std::shared_ptr<const PseudoFilesystems> pseudoFilesystems;  // null: from the live mount table
};

struct TreeWalkCallbacks {
    // Asked once for every entry a listing finds (not for roots). Null admits everything.
    std::function<Admission(const WalkEntry&)> filter;
    // Called once for every visited entry. Required.
    std::function<void(const WalkEntry&)> visit;
    // Called for every folder or entry that could not be opened or stated. Required.
    std::function<void(const Error&)> problem;
};

class TreeWalk : public std::enable_shared_from_this<TreeWalk> {
public:
    static std::shared_ptr<TreeWalk> create(dispatch::ExecutorPtr executor, TreeWalkOptions options,
                                            TreeWalkCallbacks callbacks);
    ~TreeWalk();
    TreeWalk(const TreeWalk&) = delete;
    TreeWalk& operator=(const TreeWalk&) = delete;

    // Adds a root; it may be added before or while walking, also from a callback. A root that
    // cannot be opened is reported through `problem`.
    void addRoot(const std::filesystem::path& path);

    void pause();
    void resume();
    void cancel();
    WalkState state() const;

    // Blocks until nothing is queued or running; parked work does not count.
    void wait();
    std::size_t parkedCount() const;

private:
    // One piece of work: visit an entry, and first list it when `list` is set.
    struct Item {
        std::shared_ptr<const WalkRoot> root;
        std::string relativePath;  // below the root; "" for the root itself
        WalkEntry entry;
        bool list = false;
    };

    TreeWalk(dispatch::ExecutorPtr executor, TreeWalkOptions options, TreeWalkCallbacks callbacks);

    void enqueue(std::vector<Item> items);
    void drain();
    void listAndVisit(const Item& item);
    // Runs the item now when the walk is allowed; parks it when paused; drops it when canceled.
    void runOrPark(Item item);
    bool admitFolder(const FileIdentity& identity);

    dispatch::ExecutorPtr executor_;
    TreeWalkOptions options_;
    TreeWalkCallbacks callbacks_;
    DirectoryLister lister_;

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    WalkState state_ = WalkState::allowed;
    std::deque<Item> pending_;
    std::deque<Item> parked_;
    std::size_t runningWorkers_ = 0;
    std::size_t nextRootIndex_ = 0;
    std::unordered_set<FileIdentity, FileIdentityHash> visitedFolders_;
};

}  // namespace quorin::fs
