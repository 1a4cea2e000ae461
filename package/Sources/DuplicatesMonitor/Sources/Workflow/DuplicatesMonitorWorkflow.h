#pragma once
// The duplicates monitor's engine: it owns the monitor store, the incremental matcher, the watcher
// and the one serial scan queue on which all monitor work is ordered, and it runs the four-state
// machine (MonitorStateMachine) that starts, pauses, resumes and tears down the watching. The
// manager drives it from the main thread; every effect runs later on the scan queue.
//
// What it keeps while it runs: the store's monitored locations (each notice replaces the held
// access to them and reconfigures the watcher), the matcher's isScanning (which moves the state
// between monitoring and scanning), and the rescans the watcher's notices ask for
// (MonitorRescanScheduler). After each location scan it re-chooses the folders the matcher keeps
// (AdaptiveMonitorURLSelectorImpl) and lets the others go as evictions: the files are still there,
// so their stored copies and findings stay.
//
// Threads. The scan queue may wait for the store's private queue (two synchronous reads); the
// store's queue never waits for the scan queue, and nothing waits for the scan queue at release
// or at quit (close()), which may run on it.
//
// Never watched: the XDG data, config, cache and state homes (the store, the crash guard's file,
// logs and settings live there: watching them would make the monitor's own writes into changes),
// the media libraries' folders and "Library" in the home folder when there is one.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "DuplicatesMonitor/Sources/Actions/StorageActionsHandler.h"
#include "DuplicatesMonitor/Sources/Analytics/DuplicatesMonitorAnalyticsSender.h"
#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemCombinedMonitor.h"
#include "DuplicatesMonitor/Sources/Manager/QNDuplicatesMonitorServiceLocator.h"
#include "DuplicatesMonitor/Sources/Scan/DuplicatesMonitorScanService.h"
#include "DuplicatesMonitor/Sources/Storage/DuplicatesMonitorStateStorage.h"
#include "DuplicatesMonitor/Sources/Workflow/AdaptiveMonitorURLSelector.h"
#include "DuplicatesMonitor/Sources/Workflow/MonitorRescanScheduler.h"
#include "DuplicatesMonitor/Sources/Workflow/MonitorStateMachine.h"
#include "DuplicatesMonitor/Sources/Workflow/ScopedLocationsAccess.h"
#include "platform/kv/Subscription.h"
#include "platform/xdg/Directories.h"

namespace quorin {

namespace defaults {
class UserDefaults;
}

struct DuplicatesMonitorWorkflowOptions {
    // The clock of the rescan and removal delays and of the matcher's save; the process-wide
    // timers when null. Must outlive the workflow.
    dispatch::TimerService* timers = nullptr;
    // The matcher's node budget; the selector's own when none.
    std::optional<std::int64_t> nodesBudget;
    FileSystemCombinedMonitor::Options watcher;
    // The folders the monitor never watches are read from it; the process's when null.
    std::shared_ptr<const xdg::Directories> directories;
    // Where the debug record goes, and whether it is written; the standard defaults and
    // TZIsDebugMode() when unset.
    std::shared_ptr<defaults::UserDefaults> defaults;
    std::function<bool()> isDebugMode;
    DuplicatesMonitorScanService::Options scan;
};

class DuplicatesMonitorWorkflow final : public kv::Object,
                                        public StorageActionsHandler,
                                        public FileSystemCombinedMonitorObserver,
                                        public std::enable_shared_from_this<DuplicatesMonitorWorkflow> {
    struct Key {};

public:
    using State = MonitorStateMachine::State;
    using UrlSet = DuplicatesMonitorScanService::UrlSet;
    using Pointer = std::shared_ptr<DuplicatesMonitorWorkflow>;
    static constexpr const char* kScanQueueLabel = "com.quorin2.duplicates_monitor_workflow.scan";
    static constexpr const char* kIsScanningKey = "isScanning";
    static constexpr const char* kFoldersToMonitorKey = "foldersToMonitor";

    using Options = DuplicatesMonitorWorkflowOptions;

    // Opens "monitor.db" in the persistent-content folder (made again once when it cannot be
    // opened) and then makes the workflow; fails with the store's error.
    static dispatch::Future<Pointer> makeWorkflow(std::shared_ptr<QNDuplicatesMonitorServiceLocator> serviceLocator,
                                                  std::shared_ptr<DuplicatesMonitorAnalyticsSender> analyticsSender,
                                                  Options options = {});
    // Off; nothing is started.
    static Pointer make(std::shared_ptr<DuplicatesMonitorStateStorage> storage,
                        std::shared_ptr<QNDuplicatesMonitorServiceLocator> serviceLocator,
                        std::shared_ptr<DuplicatesMonitorAnalyticsSender> analyticsSender, Options options = {});
    DuplicatesMonitorWorkflow(Key, std::shared_ptr<DuplicatesMonitorStateStorage> storage,
                              std::shared_ptr<QNDuplicatesMonitorServiceLocator> serviceLocator,
                              std::shared_ptr<DuplicatesMonitorAnalyticsSender> analyticsSender, Options options);
    // Stops observing inline and closes the store, as close() does.
    ~DuplicatesMonitorWorkflow() override;

    // --- Control (main thread; each returns at once).
    void start();
    void stop();
    void pause();
    void resume();
    // At an orderly quit or when the owner lets the workflow go: the watching, the observations
    // and the scans end inline (never waiting for the scan queue), then the store's last save.
    // Nothing starts again afterwards.
    void close();
    State state() const { return stateMachine_ ? stateMachine_->state() : State::off; }
    bool isScanning() const { return stateMachine_ && stateMachine_->isScanning(); }

    // A review in the main window pauses the monitor (a monitor that is off stays off) and counts
    // as one monitor operation of the crash guard from its start to its end.
    bool isReviewing() const;
    void setReviewing(bool reviewing);

    bool canPerformHeavyActivities() const { return canPerformHeavyActivities_.load(); }
    void setCanPerformHeavyActivities(bool value) { canPerformHeavyActivities_.store(value); }
    // After the flag was written: once heavy work is allowed, one full rescan of the monitor.
    void canPerformHeavyActivitiesDidChange();
    bool didRescanAllLocations() const { return didRescanAllLocations_.load(); }

    // The preferences' rules changed (main thread): the matcher takes the new scan rules and the
    // watcher restarts while monitoring; the store takes the new auto-selection rules.
    void scanRulesDidChange();
    void autoselectionRulesDidChange();

    // --- Locations.
    using Completion = std::function<void()>;
    // Completes on the main thread.
    void add(const std::vector<ScanLocationPtr>& locations, std::shared_ptr<const EquivalenceCandidatesStorage> candidates,
             std::optional<UrlSet> cleanedURLs, bool shouldNotifyUser, bool wasAddedManually, Completion completion);
    // Completes on the store's queue once it holds the locations, or at once when there are none.
    void add(const std::vector<ScanLocationPtr>& locations, std::shared_ptr<const EquivalenceCandidatesStorage> candidates,
             std::optional<UrlSet> cleanedURLs, bool wasAddedManually, Completion completion);
    // Scans every monitored location: never scanned ones alone and without findings, the others
    // together, in full or only the folders chosen last time.
    void rescanMonitoredLocations(bool fully);
    // Scan queue.
    void scan(const std::vector<ScanLocationPtr>& locations, bool recursively, bool canGenerateRecentDuplicates,
              bool updatesFoldersWhenDone);
    void updateFoldersToMonitor();
    const UrlSet& ignoredUserDirectories() const { return ignoredUserDirectories_; }
    // Equal locations once, in their first order.
    static std::vector<ScanLocationPtr> uniqueLocations(const std::vector<ScanLocationPtr>& locations);
    static UrlSet ignoredUserDirectories(const xdg::Directories& directories);

    std::vector<ScanLocationPtr> scanLocations() const { return storage_->scanLocations(); }
    bool hadScanLocations() const { return storage_->hadScanLocations(); }
    RecentDuplicatesInfoPtr recentDuplicatesInfo() const { return storage_->recentDuplicatesInfo(); }

    // --- Collaborators.
    const std::shared_ptr<DuplicatesMonitorStateStorage>& storage() const { return storage_; }
    const std::shared_ptr<DuplicatesMonitorScanService>& scanService() const { return scanService_; }
    const std::shared_ptr<dispatch::SerialQueue>& scanQueue() const { return scanQueue_; }
    const std::shared_ptr<FileSystemCombinedMonitor>& fileSystemMonitor() const { return fileSystemMonitor_; }
    const std::shared_ptr<MonitorRescanScheduler>& rescanScheduler() const { return rescanScheduler_; }
    const AdaptiveMonitorURLSelectorImpl& monitorURLSelector() const { return monitorURLSelector_; }
    // The locations the monitor holds access to now.
    std::vector<FileUrl> accessedLocations() const;
    // Whether an add of the location has not finished its own scan or import: from before the
    // store holds it, so that no rescan of the stored locations scans it meanwhile.
    bool isBeingAdded(const ScanLocation& location) const;

    // --- Actions on findings.
    void clean(const RecentDuplicate& recentDuplicate, FindingCompletion completion) override;
    void putBack(const RecentDuplicate& recentDuplicate, FindingCompletion completion) override;
    void ignore(const RecentDuplicate& recentDuplicate, FindingCompletion completion) override;
    void unignore(const RecentDuplicate& recentDuplicate, FindingCompletion completion) override;
    void reviewAllRecentDuplicates(ReviewCompletion completion) override;
    void reviewRecentDuplicate(const objectstore::ObjectID& id, ReviewCompletion completion) override;
    void reviewRecentDuplicates(const std::vector<objectstore::ObjectID>& ids, ReviewCompletion completion) override;
    void finishReview() override;

    // --- The watcher's notices (scan queue).
    dispatch::ExecutorPtr callbackQueue() const override { return scanQueue_; }
    void handle(const FileSystemEvent& event) override;
    void handleNonRecursiveChange(const FileUrl& folder) override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    void setUp();
    // The effects of the state changes (scan queue).
    void startObserving();
    void pauseObserving();
    void resumeObserving();
    void stopObserving();
    // Both observations end; with `all`, the rules' and the held access too.
    void endObservations(bool all);
    void observeLocations();
    void observeScanning();
    void monitoredLocationsDidChange(const std::vector<MonitoredLocationInfoPtr>& locations);
    void updateMonitoredURLs(const std::vector<ScanLocationPtr>& locations);
    // Monitoring or scanning.
    bool isRunning() const;
    // Starts the watcher only while running and not closed.
    void startWatcher();
    void scan(const std::vector<ScanLocationPtr>& locations, bool recursively, bool canGenerateRecentDuplicates,
              bool updatesFoldersWhenDone, bool endsAdding);
    void finishAdding(const ScanLocation& location);
    void addLocations(const std::vector<ScanLocationPtr>& locations, std::shared_ptr<const EquivalenceCandidatesStorage> candidates,
                      std::optional<UrlSet> cleanedURLs, bool wasAddedManually, Completion stored);
    // The rescan of one batch (scan queue).
    void rescan(const UrlSet& urls, bool recursively);
    struct RescanTargets {
        std::vector<ScanLocationPtr> folders;         // changed folders
        std::vector<ScanLocationPtr> foldersOfFiles;  // walked without their sub-folders
    };
    RescanTargets collectRescanTargets(const UrlSet& urls);
    void removeInvalidURLs(const UrlSet& urls);
    void recheckStoredPathsBelow(const std::filesystem::path& folder);
    void writeDebugRecord(const std::unordered_set<std::string>& chosen) const;
    std::shared_ptr<const ExtendedScanRules> currentScanRules() const;
    // Runs `work` on the scan queue with the workflow held until it ran, unless closed by then.
    void onScanQueue(std::function<void(DuplicatesMonitorWorkflow&)> work);
    bool isClosed() const { return closed_.load(); }

    const std::shared_ptr<DuplicatesMonitorStateStorage> storage_;
    const std::shared_ptr<QNDuplicatesMonitorServiceLocator> serviceLocator_;
    const std::shared_ptr<DuplicatesMonitorAnalyticsSender> analyticsSender_;
    const Options options_;
    dispatch::TimerService& timers_;
    const std::shared_ptr<dispatch::SerialQueue> scanQueue_;
    const UrlSet ignoredUserDirectories_;
    const AdaptiveMonitorURLSelectorImpl monitorURLSelector_;
    std::shared_ptr<DuplicatesMonitorScanService> scanService_;
    std::shared_ptr<FileSystemCombinedMonitor> fileSystemMonitor_;
    std::shared_ptr<MonitorRescanScheduler> rescanScheduler_;
    // Made once the workflow is shared, so that its effects hold it weakly.
    std::unique_ptr<MonitorStateMachine> stateMachine_;

    std::atomic<bool> canPerformHeavyActivities_{false};
    std::atomic<bool> didRescanAllLocations_{false};
    std::atomic<bool> closed_{false};

    mutable std::mutex addingMutex_;
    std::unordered_map<std::string, int> addingLocations_;

    mutable std::mutex reviewMutex_;
    bool isReviewing_ = false;
    bool reviewCounted_ = false;

    // Touched on the scan queue and by close(), which may run elsewhere.
    mutable std::mutex observationMutex_;
    kv::Subscription scanLocationsObserver_;
    kv::Subscription scanningObserver_;
    bool observesRules_ = false;
    ScopedLocationsAccess locationsAccess_;
};

}  // namespace quorin
