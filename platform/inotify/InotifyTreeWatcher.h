#pragma once
// InotifyTreeWatcher: watches folders recursively with inotify and reports what changes below them
// as events with a file-system event stream's flags (TreeEvent.h), for a consumer written for such
// a stream. Built on the process's InotifyHub (one descriptor, one reader thread shared with the
// per-file monitor).
//
// Guarantees
// - Every folder below a root is watched, up to a budget (default: half of
//   fs.inotify.max_user_watches) that counts this watcher's watches only; roots are armed
//   breadth-first, the shallow folders of every root (in the order given) before deeper ones.
//   A folder left unwatched (budget, ENOSPC, EACCES) is counted in stats() and logged; nothing
//   below it is watched. A folder `skipFolder` names is not watched either, but its own creation,
//   deletion and moves in its watched parent are reported.
// - Links are never followed: each folder is opened beneath its root without following a link and
//   watched through that descriptor. A root that is a link stands for the folder it names.
// - Reading a file is no change: opening, reading and closing without writing report nothing.
// - A new folder is watched before its creation is reported, and what it already holds is armed:
//   a consumer that scans it on the report misses nothing.
// - A move inside the tree carries the folders' watches along: later events have the new paths.
//   Moved out (its second half not in the next read nor within 10 ms on the clock), or onto a
//   skipped name, a folder's watches go; moved in, it is armed.
// - Nothing is lost silently. When the kernel's queue overflows, every root is walked again and
//   then reported with kOverflowed; a root deleted or moved away is reported (kRemoved, kRenamed)
//   and an unmounted filesystem once, on the topmost watched folder on it (kUnmount). Such roots
//   and mount points are watched again when they exist again (on start, and when the mount table
//   changes) and reported with kRearmed.
// - Stopped, the watches stay and events are kept; start() hands them over first, in order, less
//   those outside its roots. Past 10,000 kept events or 15 minutes stopped, the watches are let go
//   and what was kept becomes one kReleasedWhileStopped per root.
// - Handlers run on the hub's reader thread, one batch at a time, in identifier order; after
//   stop() (or the destructor) returns, none runs. A handler may call stop() and start(); it must
//   not destroy the watcher, nor wait for a thread that is stopping it.
// - start(), stop() and stats() may be called from any thread; the watch map is only ever touched
//   on the reader thread, so they never wait for an arming.
// Does not: notice a root's parent being renamed (its events keep the old path), report link or
// hard-link bits, or watch anything on a pseudo filesystem (proc, sysfs, ...).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/TimerService.h"
#include "platform/error/Result.h"
#include "platform/fs/MountChangeMonitor.h"
#include "platform/inotify/InotifyHub.h"
#include "platform/inotify/TreeEvent.h"
#include "platform/inotify/WatchedTree.h"

namespace quorin::inotify {

struct TreeWatcherOptions {
    std::shared_ptr<InotifyHub> hub;                  // null: InotifyHub::shared()
    std::shared_ptr<fs::MountChangeMonitor> mounts;   // null: MountChangeMonitor::shared()
    std::shared_ptr<dispatch::TimerService> timers;   // null: TimerService::shared(), on the system clock
    std::optional<std::size_t> watchBudget;           // none: half of fs.inotify.max_user_watches
    // Whether a folder below a root is left out (the folder's full path); may be empty.
    std::function<bool(const std::filesystem::path& folder)> skipFolder;
    AddWatch addWatch;                                // null: the hub's
    std::function<void(const std::string& line)> log; // null: standard error
};

class InotifyTreeWatcher {
public:
    using Handler = std::function<void(const std::vector<TreeEvent>& batch)>;

    static constexpr std::size_t kMaxBufferedEvents = 10'000;
    static constexpr dispatch::Duration kMaxStoppedTime = std::chrono::minutes(15);

    // Fails when the hub cannot be had. The watcher is stopped and watches nothing yet.
    static Result<std::unique_ptr<InotifyTreeWatcher>> create(Handler handler, TreeWatcherOptions options = {});

    // Stops, and lets go of every watch soon after.
    ~InotifyTreeWatcher();
    InotifyTreeWatcher(const InotifyTreeWatcher&) = delete;
    InotifyTreeWatcher& operator=(const InotifyTreeWatcher&) = delete;

    // Watches `roots` (absolute paths; roots inside one another are watched once) and goes live once
    // they are armed and the kept events are handed over. Called while running, it changes the roots.
    // Starts that have not taken effect yet when a later one is made take the later one's roots: a
    // root every one of them names is never let go in between. A root new to the watcher reports
    // changes from its arming on.
    void start(std::vector<std::filesystem::path> roots);
    // Returns when no handler of this watcher runs; keeps the watches and the events from now on.
    void stop();
    bool isRunning() const;

    TreeWatcherStats stats() const;

    // Half of fs.inotify.max_user_watches, or 4,096 when it cannot be read.
    static std::size_t defaultWatchBudget();

    class Core;

private:
    InotifyTreeWatcher(std::shared_ptr<Core> core, fs::MountChangeMonitor::Subscription mounts);

    std::shared_ptr<Core> core_;
    fs::MountChangeMonitor::Subscription mounts_;
};

}  // namespace quorin::inotify
