#pragma once
// From watcher notices to rescans and removals. Each changed path becomes one pending task (one per
// path; a later notice may only make it recursive); the batch is handed on 2 s after the last new
// task (a repeated notice does not push it back) and only while the monitor is monitoring: a delay
// that ends outside monitoring keeps its tasks for the next entry into monitoring, which runs them
// at once. Paths the scan service refuses as gone or excluded (hidden, inside a package, ruled out)
// drop their task and are removed 2 s after the last refused path, in any state, if they are still
// refused then: a file back by that time keeps its stored copies. A path that cannot be read only
// drops its task: that says nothing about whether the file is still there.
//
// Which notices are recursive: a folder created, renamed or with its sub-folders to scan (an
// overflow arrives as that on each watched top); file notices never are. A folder removed or
// renamed away also has the stored paths below it checked again (component-wise).
//
// Threads: everything here runs on the scan queue, including the delays (on the injected timers),
// so nothing is locked. The collaborators are called there too.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemEvent.h"
#include "DuplicatesMonitor/Sources/Scan/DuplicatesMonitorScanService.h"
#include "platform/dispatch/DelayedWorkItem.h"
#include "platform/dispatch/TimerService.h"

namespace quorin {

class MonitorRescanScheduler final : public std::enable_shared_from_this<MonitorRescanScheduler> {
    struct Key {};

public:
    using UrlSet = DuplicatesMonitorScanService::UrlSet;
    using RescanVerdict = DuplicatesMonitorScanService::RescanVerdict;
    static constexpr dispatch::Duration kRescanInterval = std::chrono::seconds(2);
    static constexpr dispatch::Duration kRemoveInvalidUrlsInterval = std::chrono::seconds(2);

    struct Collaborators {
        std::function<RescanVerdict(const FileUrl&)> rescanVerdict;
        std::function<bool()> isMonitoring;
        // One batch: the folders and files to rescan without and with their sub-folders.
        std::function<void(const UrlSet& nonRecursive, const UrlSet& recursive)> rescan;
        // The paths still refused as gone or excluded, to leave the store and the matcher.
        std::function<void(const UrlSet& urls)> removeInvalid;
        // The stored paths below a folder that went away, to be handed back to enqueueRescan.
        std::function<void(const std::filesystem::path& folder)> recheckStoredPathsBelow;
    };

    static std::shared_ptr<MonitorRescanScheduler> make(Collaborators collaborators, dispatch::ExecutorPtr scanQueue,
                                                        dispatch::TimerService& timers);
    MonitorRescanScheduler(Key, Collaborators collaborators, dispatch::ExecutorPtr scanQueue, dispatch::TimerService& timers);
    ~MonitorRescanScheduler();

    // --- Notices (scan queue).
    void handle(const FileSystemEvent& event);
    void handleNonRecursiveChange(const FileUrl& folder);
    void enqueueRescan(const std::vector<std::filesystem::path>& paths, bool recursively);
    // Hands the pending tasks on when monitoring; otherwise keeps them.
    void performPendingRescans();
    // Neither delay fires any more (the owner is closing); the paths stay as they are.
    void cancelDelays();

    // --- What waits (scan queue).
    // The pending tasks, path → recursive.
    std::map<std::string, bool> pendingTasks() const;
    UrlSet invalidURLs() const { return invalidUrls_; }
    bool isRescanScheduled() const { return rescanWorkItem_.has_value(); }
    bool isRemovalScheduled() const { return removeInvalidUrlsWorkItem_.has_value(); }
    // Batches handed on so far.
    std::size_t batchesRun() const { return batchesRun_; }

private:
    struct RescanTask {
        FileUrl url;
        bool recursively = false;
    };

    // After every change of the tasks: a new delay while some remain, none once empty.
    void tasksChanged();
    void invalidURLsChanged();
    void scheduleRescan();
    void scheduleInvalidURLsRemoval();
    void removeInvalidURLs();
    static void cancel(std::optional<dispatch::DelayedWorkItem>& item);

    const Collaborators collaborators_;
    const dispatch::ExecutorPtr scanQueue_;
    dispatch::TimerService& timers_;

    std::map<std::string, RescanTask> rescanTasks_;
    UrlSet invalidUrls_;
    std::optional<dispatch::DelayedWorkItem> rescanWorkItem_;
    std::optional<dispatch::DelayedWorkItem> removeInvalidUrlsWorkItem_;
    std::size_t batchesRun_ = 0;
};

}  // namespace quorin
