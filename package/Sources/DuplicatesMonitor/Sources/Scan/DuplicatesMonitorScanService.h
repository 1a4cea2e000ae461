#pragma once
// The monitor's incremental matcher. One long-lived candidates provider in continuous mode holds
// every file the monitor has seen since it started (exact size, audio size, exact digest, audio
// digest), so a new file is matched against all of them. One task per walked specification is
// registered under its scan location; the rescan task (no specification) takes single changed
// files and the changes that belong to no running task, and is saved 2 s after its last change.
// Changed groups reach the store filtered (size threshold, at least two members); members the
// provider lets go reach it as vanished files, unless they were only evicted for the memory budget.
//
// Threads. The provider, the factory, the tasks' walks, the debounced save, imports and evictions
// run on the one serial scan queue. The task table, the rescan task and the statuses they change
// are kept under one lock, since the manager cancels a location's scans from its own thread.
// Scan rules and ignored URLs are atomic and may be read and written anywhere; a rule change
// reaches the factory later, on the scan queue.
//
// "isScanning" is observable. Its notices come when the value flips, never for a table change that
// leaves it as it was (the workflow reads every notice as a change of its own state), from the
// thread whose change flipped it: the scan queue when a scan ends, the manager's thread when it
// cancels, the caller's for scans, stops, pauses and resumes. They are sent one at a time, old and
// new value always differing; a handler must not wait for the scan queue.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DuplicatesMonitor/Sources/Scan/DuplicatesMonitorScanResultsStorage.h"
#include "DuplicatesMonitor/Sources/Scan/DuplicatesMonitorScanTask.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesProviderImpl.h"
#include "FileServices/Sources/Enumeration/EnumerationFilter.h"
#include "FileServices/Sources/Matching/MatchingNodesFactory.h"
#include "Tools/Sources/Atomic.h"
#include "Tools/Sources/TZURLResolver.h"
#include "platform/dispatch/DelayedWorkItem.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/TimerService.h"
#include "platform/error/Error.h"
#include "platform/fs/FileOps.h"
#include "platform/kv/Object.h"

namespace quorin {

namespace types {
class TypeRegistry;
}

inline constexpr const char* kScanServiceErrorDomain = "DuplicatesMonitor.ScanServiceError";
enum class ScanServiceError : std::int64_t { failedHashCalculation = 0 };
Error scanServiceError(ScanServiceError code);

class DuplicatesMonitorScanService final : public kv::Object,
                                           public EquivalenceCandidatesProviderDelegate,
                                           public std::enable_shared_from_this<DuplicatesMonitorScanService> {
    struct Key {};

public:
    using Task = DuplicatesMonitorScanTask;
    using TaskPtr = std::shared_ptr<DuplicatesMonitorScanTask>;
    using Priority = DuplicatesMonitorScanTask::Priority;
    struct FileUrlLess {
        bool operator()(const FileUrl& a, const FileUrl& b) const { return a.native() < b.native(); }
    };
    using UrlSet = std::set<FileUrl, FileUrlLess>;

    struct Options {
        // The clock of the debounced save; the process-wide timers when null.
        dispatch::TimerService* timers = nullptr;
        // Tells packages and bundles apart; the shared registry when null.
        const types::TypeRegistry* typeRegistry = nullptr;
        MatchingNodesFactory::Readers readers;
        std::shared_ptr<const TZURLResolver> resolver;  // the shared one when null
    };

    static constexpr dispatch::Duration kSaveChangedCandidatesInterval = std::chrono::seconds(2);
    static constexpr const char* kIsScanningKey = "isScanning";

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

    static std::shared_ptr<DuplicatesMonitorScanService> make(std::shared_ptr<DuplicatesMonitorScanResultsStorage> storage,
                                                              std::shared_ptr<dispatch::SerialQueue> scanQueue,
                                                              std::shared_ptr<const ExtendedScanRules> scanRules,
                                                              UrlSet ignoredUserDirectories, Options options);
    DuplicatesMonitorScanService(Key, std::shared_ptr<DuplicatesMonitorScanResultsStorage> storage,
                                 std::shared_ptr<dispatch::SerialQueue> scanQueue, std::shared_ptr<const ExtendedScanRules> scanRules,
                                 UrlSet ignoredUserDirectories, Options options);
    ~DuplicatesMonitorScanService() override;

    // --- Rules.
    std::shared_ptr<const ExtendedScanRules> scanRules() const { return scanRules_.wrappedValue(); }
    // The ignored URLs change at once; the factory takes the rules current when its turn on the
    // scan queue comes, so the last of quick changes wins. Tasks and the provider keep theirs.
    void setScanRules(std::shared_ptr<const ExtendedScanRules> scanRules);
    void updateIgnoredURLs(const ExtendedScanRules& scanRules);
    UrlSet ignoredURLs() const { return ignoredURLs_.wrappedValue(); }

    // --- Scans.
    // The result succeeds once every task has completed (at once without any acceptable
    // specification) and fails as soon as one fails; a stopped task fails with the cancellation error.
    dispatch::Future<void> scan(const std::vector<ScanLocationPtr>& locations, const std::optional<UrlSet>& changedURLs,
                                bool recursively, bool canGenerateRecentDuplicates, Priority priority);
    // A running userInitiated task is registered: the value last announced, so that a reader and
    // an observer never disagree.
    bool isScanning() const { return isScanning_.load(); }
    // Any thread: every task of the locations is stopped and unregistered.
    void cancelScanning(const std::vector<ScanLocationPtr>& locations);
    void stopScanning();
    void pauseScanning();
    void resumeScanning();
    TaskPtr makeRescanTask(std::optional<EnumerationSpecification> enumerationSpec, bool canGenerateRecentDuplicates,
                           Priority priority);
    TaskPtr rescanTask();
    // The registered tasks of the location, oldest first.
    std::vector<TaskPtr> tasks(const ScanLocation& location) const;

    // --- Import and eviction (work on the scan queue).
    // Takes a finished main scan's groups into the provider (members at `skipping` left out) and
    // saves the publishable ones; never fails. The storage is kept until the work has run.
    dispatch::Future<void> importCandidates(std::shared_ptr<const EquivalenceCandidatesStorage> storage,
                                            std::optional<UrlSet> skipping);
    // Drops the nodes at the URLs from the provider for the memory budget: the files still exist,
    // so their stored copies and findings stay.
    void evictNodes(const UrlSet& urls);

    // --- Single files.
    // Whether a reported URL may be rescanned and, when not, why: only a gone or an excluded path
    // may lose its stored copies; an unreadable one (no access, an I/O error, no file handles left,
    // its location's drive not mounted) is still there as far as anyone knows.
    enum class RescanVerdict { allowed, gone, excluded, unreadable };
    RescanVerdict rescanVerdict(const FileUrl& url);
    bool isRescanAllowed(const FileUrl& url) { return rescanVerdict(url) == RescanVerdict::allowed; }
    std::optional<ScanLocationPtr> makeScanLocation(const FileUrl& url) const;
    // The first stored location that contains the URL, path component by component.
    ScanLocationPtr scanLocationContaining(const FileUrl& url) const;
    NodeLocationPtr nodeLocation(const FileUrl& url) const;
    // Files, links and folders; null for anything else.
    MatchingNodePtr makeMatchingNode(const NodeLocationPtr& location, const NodeAttributesPtr& attributes);

    // --- Filters.
    // Without URLs, or with none, everything passes; otherwise an item or its folder is in the set.
    static EnumerationFilterPredicate changedURLFilter(const std::optional<UrlSet>& changedURLs);
    // Reads the threshold now.
    std::function<bool(const DuplicateCandidateInfo&)> allowedMatchingFilter(EquivalenceKind kind) const;
    static std::function<bool(const DuplicateCandidateInfo&)> sizeFilter(EquivalenceKind kind, std::int64_t threshold);
    // Component-wise: /a/Doc contains /a/Doc and /a/Doc/x, never /a/Docs.
    static bool pathContains(const std::string& folder, const std::string& path);

    // --- Collaborators (made on first use).
    const std::shared_ptr<MatchingNodesFactory>& matchingNodesFactory() const { return matchingNodesFactory_; }
    const std::shared_ptr<EquivalenceCandidatesProviderImpl>& equivalenceCandidatesProvider() const { return provider_; }
    const std::shared_ptr<dispatch::SerialQueue>& scanQueue() const { return scanQueue_; }

    // --- EquivalenceCandidatesProviderDelegate (scan queue).
    dispatch::Future<void> calculateHash(const MatchingNodePtr& node, HashKind hashKind,
                                         EquivalenceCandidatesProvider& provider) override;
    dispatch::Future<void> matchSymLink(const MatchingNodePtr& node, EquivalenceCandidatesProvider& provider) override;
    void didMatchDuplicates(std::int64_t size, const std::vector<DuplicateCandidateBridgePtr>& duplicates,
                            const EquivalenceCandidateBridgePtr& equivalence, EquivalenceCandidatesProvider& provider) override;
    void didUnmatchDuplicates(const std::vector<DuplicateCandidateBridgePtr>& duplicates,
                              const EquivalenceCandidateBridgePtr& equivalence, EquivalenceCandidatesProvider& provider) override;
    void accumulationProgressChanged(std::int64_t, std::int64_t, const std::optional<FileUrl>&,
                                     EquivalenceCandidatesProvider&) override {}

    // Scan queue: the rescan task's save, 2 s after the last call.
    void scheduleChangedCandidatesSave();

private:
    void setUp();
    // Under tasksMutex_.
    TaskPtr rescanTaskLocked();
    void unregister(const TaskPtr& task);
    // What isScanning should be now, from the table.
    bool isScanningNow() const;
    // After every change of the table or of its tasks' statuses, outside the table's lock:
    // announces a flip of isScanning.
    void announceScanningChange();
    // Every registered task in `from`, then the rescan task, goes to `to`.
    void changeStatuses(Task::Status from, Task::Status to);

    const std::shared_ptr<DuplicatesMonitorScanResultsStorage> storage_;
    const std::shared_ptr<dispatch::SerialQueue> scanQueue_;
    const std::shared_ptr<const TZURLResolver> urlResolver_;
    const dispatch::DispatchGroup nodeProcessingGroup_;
    Atomic<std::shared_ptr<const ExtendedScanRules>> scanRules_;
    const UrlSet ignoredUserDirectories_;
    Atomic<UrlSet> ignoredURLs_;
    dispatch::TimerService& timers_;
    const types::TypeRegistry& typeRegistry_;
    const MatchingNodesFactory::Readers readers_;
    const fs::FileOps fileOps_;

    std::shared_ptr<MatchingNodesFactory> matchingNodesFactory_;
    std::shared_ptr<EquivalenceCandidatesProviderImpl> provider_;

    mutable std::recursive_mutex tasksMutex_;
    // By the scan location's path; oldest first.
    std::map<std::string, std::vector<TaskPtr>> scanningTasks_;
    TaskPtr nodesRescanTask_;
    // Taken before tasksMutex_, never under it; recursive for a handler that pauses or stops.
    std::recursive_mutex noticesMutex_;
    std::atomic<bool> isScanning_{false};

    // Scan queue only.
    std::optional<dispatch::DelayedWorkItem> saveChangedCandidatesWorkItem_;
    // Paths evicted and not yet removed by the provider.
    NodePathSet evictedPaths_;
};

}  // namespace quorin
