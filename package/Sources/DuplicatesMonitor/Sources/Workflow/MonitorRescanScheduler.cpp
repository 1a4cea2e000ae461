/*
 * Sorts changed paths into two waiting sets, pending rescans and refused URLs, and hands each set
 * on in one batch when its delay ends. Notices of all kinds end up in enqueueRescan, which asks
 * for a verdict and files the path accordingly. When a set gains or loses an entry, tasksChanged
 * or invalidURLsChanged restarts that set's delay or cancels it if nothing is left. The delays
 * come back on the scan queue, where performPendingRescans and removeInvalidURLs empty their set
 * before they call the collaborators.
 */
#include "DuplicatesMonitor/Sources/Workflow/MonitorRescanScheduler.h"

namespace quorin {

std::shared_ptr<MonitorRescanScheduler> MonitorRescanScheduler::make(Collaborators collaborators,
                                                                     dispatch::ExecutorPtr scanQueue,
                                                                     dispatch::TimerService& timers) {
    // The object has to be owned by a shared_ptr: the delays capture weak_from_this(), which would
    // lock to nothing otherwise, and no delayed batch would run.
    return std::make_shared<MonitorRescanScheduler>(Key{}, std::move(collaborators), std::move(scanQueue), timers);
}

MonitorRescanScheduler::MonitorRescanScheduler(Key, Collaborators collaborators, dispatch::ExecutorPtr scanQueue,
                                               dispatch::TimerService& timers)
    : collaborators_(std::move(collaborators)), scanQueue_(std::move(scanQueue)), timers_(timers) {}

MonitorRescanScheduler::~MonitorRescanScheduler() { cancelDelays(); }

void MonitorRescanScheduler::cancelDelays() {
    cancel(rescanWorkItem_);
    cancel(removeInvalidUrlsWorkItem_);
}

// Also empties the optional, because isRescanScheduled and isRemovalScheduled report a filled one
// as a waiting delay.
void MonitorRescanScheduler::cancel(std::optional<dispatch::DelayedWorkItem>& item) {
    if (item) item->cancel();
    item.reset();
}

void MonitorRescanScheduler::handle(const FileSystemEvent& event) {
    bool recursive = false;
    if (event.isDirectoryEvent()) {
        // This collaborator may be left empty; the others are called without a check and have to
        // be set.
        if (event.isDirectoryRemoved() && collaborators_.recheckStoredPathsBelow) {
            collaborators_.recheckStoredPathsBelow(event.path);
        }
        recursive = event.isCreated() || event.isRenamed() || event.shouldScanSubdirs();
    }
    enqueueRescan({event.path}, recursive);
}

void MonitorRescanScheduler::handleNonRecursiveChange(const FileUrl& folder) { enqueueRescan({folder.path()}, false); }

void MonitorRescanScheduler::enqueueRescan(const std::vector<std::filesystem::path>& paths, bool recursively) {
    for (const auto& path : paths) {
        const FileUrl url(path);
        const auto verdict = collaborators_.rescanVerdict(url);
        if (verdict == RescanVerdict::allowed) {
            // The path is back before its removal ran, so it must not be removed with the rest.
            // The delay restarts for the URLs that remain, or ends with the last one.
            if (invalidUrls_.erase(url) > 0) invalidURLsChanged();
            const auto found = rescanTasks_.find(url.native());
            if (found != rescanTasks_.end()) {
                // A repeated notice must not push the batch back.
                if (recursively) found->second.recursively = true;
                continue;
            }
            rescanTasks_.emplace(url.native(), RescanTask{url, recursively});
            tasksChanged();
            continue;
        }
        // A path refused after it was queued must not reach the batch. If it was the last task,
        // tasksChanged cancels the delay too.
        if (rescanTasks_.erase(url.native()) > 0) tasksChanged();
        // An unreadable path that was refused earlier stays in invalidUrls_; removeInvalidURLs
        // asks about it again before anything is removed.
        if (verdict == RescanVerdict::unreadable) continue;
        invalidUrls_.insert(url);
        // Runs even if the URL was already in the set, so a repeated refusal does push the removal
        // back, unlike a repeated notice for a queued rescan.
        invalidURLsChanged();
    }
}

void MonitorRescanScheduler::tasksChanged() {
    if (rescanTasks_.empty()) {
        cancel(rescanWorkItem_);
    } else {
        scheduleRescan();
    }
}

void MonitorRescanScheduler::invalidURLsChanged() {
    if (invalidUrls_.empty()) {
        cancel(removeInvalidUrlsWorkItem_);
    } else {
        scheduleInvalidURLsRemoval();
    }
}

void MonitorRescanScheduler::scheduleRescan() {
    // Outside monitoring tasks only gather: the next entry into monitoring runs them.
    if (!collaborators_.isMonitoring()) return;
    // Replacing the delay makes the wait count from the newest task: with new tasks at 0 s and 1.5
    // s, both go out together at about 3.5 s.
    cancel(rescanWorkItem_);
    rescanWorkItem_ = dispatch::asyncAfter(timers_, kRescanInterval, scanQueue_, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            // Emptied before the work, since this delay has fired. Doing it afterwards would lose
            // track of a new delay armed while the batch is handed on.
            self->rescanWorkItem_.reset();
            self->performPendingRescans();
        }
    });
}

void MonitorRescanScheduler::performPendingRescans() {
    if (rescanTasks_.empty() || !collaborators_.isMonitoring()) return;
    UrlSet nonRecursive;
    UrlSet recursive;
    for (const auto& [path, task] : rescanTasks_) (task.recursively ? recursive : nonRecursive).insert(task.url);
    // The tasks leave the map before the collaborator is called, so a path queued from inside
    // rescan starts a new batch instead of being cleared with this one. When this method is called
    // directly, tasksChanged also cancels a delay that is still waiting.
    rescanTasks_.clear();
    tasksChanged();
    ++batchesRun_;
    collaborators_.rescan(nonRecursive, recursive);
}

void MonitorRescanScheduler::scheduleInvalidURLsRemoval() {
    cancel(removeInvalidUrlsWorkItem_);
    removeInvalidUrlsWorkItem_ =
        dispatch::asyncAfter(timers_, kRemoveInvalidUrlsInterval, scanQueue_, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->removeInvalidUrlsWorkItem_.reset();
                self->removeInvalidURLs();
            }
        });
}

void MonitorRescanScheduler::removeInvalidURLs() {
    if (invalidUrls_.empty()) return;
    // Taking the whole set first leaves invalidUrls_ ready for refusals that arrive while the
    // collaborators run.
    auto urls = std::exchange(invalidUrls_, {});
    invalidURLsChanged();
    // Asked again: a file re-created since its notice, while no notice could reach us (a pause,
    // an overflow), is no file to forget.
    std::erase_if(urls, [this](const FileUrl& url) {
        const auto verdict = collaborators_.rescanVerdict(url);
        return verdict != RescanVerdict::gone && verdict != RescanVerdict::excluded;
    });
    if (!urls.empty()) collaborators_.removeInvalid(urls);
}

std::map<std::string, bool> MonitorRescanScheduler::pendingTasks() const {
    std::map<std::string, bool> tasks;
    for (const auto& [path, task] : rescanTasks_) tasks.emplace(path, task.recursively);
    return tasks;
}

}  // namespace quorin
