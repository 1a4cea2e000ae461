#pragma once
// Everything the duplicates monitor knows between runs, in its own store "monitor.db": one state
// record (monitored locations, the folders to watch, the automatic size threshold, the cached
// size of the findings), the groups and copies the monitor matched and its findings. The storage
// owns the store's coordinator and its private context "DM Private", publishes a few values for
// every thread, keeps two indexes that make incremental matching cheap (groups by match criterion,
// copies by path) and records the findings.
//
// Threads. Every record is read and written on the private context's queue. Work from elsewhere
// reaches it through perform(), which runs each block as one monitor operation of the crash guard
// (so a crash inside store work is recognised at the next launch); Execution::immediate is for
// code already on that queue and stops the process anywhere else. The operations marked "queue"
// below must be called there. The published values are readable from any thread: each is an
// atomic value or is replaced under its recursive lock, and its kv notices are sent after the lock
// is let go, on the thread that changed it (the private queue; hadScanLocations on the main
// thread, where it only ever turns from false to true). The main thread never waits for the queue,
// except in close().
//
// Decoding. Stored nodes name their scan location by its place in the store's list of locations
// (ResultsStoreContext). That list holds every monitored location and is only ever added to: a
// folder removed from the monitor stays in it, so its copies still decode (and can be put back).
//
// kv: "monitoredLocations" and "scanLocations" (depend on "_monitoredLocations"),
// "recentDuplicatesInfo" (depends on "_recentDuplicatesInfo"), "hadScanLocations",
// "lastIdentifier", "automaticThresholdSize" (writable).
//
// Lifetime. The owner calls close() when it lets the storage go (and at an orderly quit): the last
// save is made there, synchronously. Blocks already queued keep the storage alive until they ran.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/Service/TaskContext.h"
#include "DuplicatesMonitor/Sources/Actions/StorageActionsHandler.h"
#include "DuplicatesMonitor/Sources/Analytics/DuplicatesMonitorAnalyticsSender.h"
#include "DuplicatesMonitor/Sources/CrashGuard/DuplicatesMonitorCrashHandler.h"
#include "DuplicatesMonitor/Sources/Findings/RecentDuplicatesInfo.h"
#include "DuplicatesMonitor/Sources/Storage/MonitorStoreOpening.h"
#include "EquivalenceAccumulation/Sources/Accumulation/CandidateBridges.h"
#include "EquivalenceAccumulation/Sources/Accumulation/MatchCriterion.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNDuplicateMonitorState.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/CoreData/QNRecentDuplicate.h"
#include "FileModel/Sources/Monitor/MonitoredLocationInfo.h"
#include "FileModel/Sources/Preferences/AutoselectionRules.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "Tools/Sources/Atomic.h"
#include "Tools/Sources/CoreData/CoreData.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Future.h"
#include "platform/kv/Object.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

class CleaningService;
class CleaningRules;
class AppAgentsProvider;

class DuplicatesMonitorStateStorage final : public kv::Object,
                                            public LoggingObject,
                                            public StorageActionsHandler,
                                            public std::enable_shared_from_this<DuplicatesMonitorStateStorage> {
    struct Key {};

public:
    static constexpr const char* kPrivateContextName = "DM Private";
    static constexpr const char* kUIContextName = "DM UI";
    static constexpr const char* kMonitoredLocationsKey = "monitoredLocations";
    static constexpr const char* kScanLocationsKey = "scanLocations";
    static constexpr const char* kPublishedMonitoredLocationsKey = "_monitoredLocations";
    static constexpr const char* kRecentDuplicatesInfoKey = "recentDuplicatesInfo";
    static constexpr const char* kPublishedRecentDuplicatesInfoKey = "_recentDuplicatesInfo";
    static constexpr const char* kHadScanLocationsKey = "hadScanLocations";
    static constexpr const char* kLastIdentifierKey = "lastIdentifier";
    static constexpr const char* kAutomaticThresholdSizeKey = "automaticThresholdSize";

    using Pointer = std::shared_ptr<DuplicatesMonitorStateStorage>;
    using RulesPtr = std::shared_ptr<const ExtendedAutoselectionRules>;
    using Completion = std::function<void()>;
    using MatchCriterionIndex = std::unordered_map<MatchCriterion, std::shared_ptr<QNEquivalence>>;
    using PathIndex = std::unordered_map<std::string, std::shared_ptr<QNDuplicate>>;

    // Opens the store at `url` (MonitorStoreOpening.h), reads its state record (a new one in a new
    // store), builds the indexes, restores lastIdentifier and decodes the findings' nodes; the
    // future succeeds, on the private queue, once all of that is done. `crashHandler` must not be
    // null; `logger` null: the shared one.
    static dispatch::Future<Pointer> create(const std::filesystem::path& url, bool recreatesOnFailure,
                                            std::shared_ptr<DuplicatesMonitorCrashHandler> crashHandler,
                                            std::shared_ptr<FallbackCleaningPolicyHolder> fallbackCleaningPolicyHolder,
                                            Logger* logger = nullptr);

    DuplicatesMonitorStateStorage(Key, std::shared_ptr<objectstore::ManagedObjectContext> context,
                                  std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator,
                                  std::shared_ptr<DuplicatesMonitorCrashHandler> crashHandler,
                                  std::shared_ptr<FallbackCleaningPolicyHolder> fallbackCleaningPolicyHolder, Logger* logger);
    ~DuplicatesMonitorStateStorage() override;
    DuplicatesMonitorStateStorage(const DuplicatesMonitorStateStorage&) = delete;
    DuplicatesMonitorStateStorage& operator=(const DuplicatesMonitorStateStorage&) = delete;

    // --- The queue.
    // Runs `block` on the private queue as one monitor operation (see the header's top).
    void perform(Execution execution, std::function<void()> block);
    bool isOnPrivateQueue() const;
    // The one save routine (queue): saves the private context when it has changes and answers
    // whether it stored something. A failed save is logged; its changes stay for the next save.
    bool saveChanges();
    // The last save: the private context (and a review's context, on its own queue), synchronously.
    // Later blocks still run; nothing saves them unless they do.
    void close();

    const std::shared_ptr<objectstore::ManagedObjectContext>& privateManagedObjectContext() const { return context_; }
    const std::shared_ptr<objectstore::PersistentStoreCoordinator>& persistentStoreCoordinator() const { return coordinator_; }
    // A review's main-queue context on the same store; none outside a review.
    std::shared_ptr<objectstore::ManagedObjectContext> uiManagedObjectContext() const;
    void setUIManagedObjectContext(std::shared_ptr<objectstore::ManagedObjectContext> context);
    DuplicatesMonitorCrashHandler& crashHandler() const { return *crashHandler_; }
    const std::shared_ptr<FallbackCleaningPolicyHolder>& fallbackCleaningPolicyHolder() const { return fallbackCleaningPolicyHolder_; }
    // The state record (queue).
    const std::shared_ptr<QNDuplicateMonitorState>& managedState() const { return managedState_; }

    // --- Published values, any thread.
    std::vector<MonitoredLocationInfoPtr> monitoredLocations() const;
    std::vector<ScanLocationPtr> scanLocations() const;
    RecentDuplicatesInfoPtr recentDuplicatesInfo() const;
    bool hadScanLocations() const { return hadScanLocations_.load(); }
    // The last identifier given to a copy or group; -1 in a store without any.
    std::int64_t lastIdentifier() const { return lastIdentifier_.load(); }
    std::int64_t automaticThresholdSize() const { return automaticThresholdSize_.load(); }
    // Published at once; the record takes it on the queue and the file with the next save.
    void setAutomaticThresholdSize(std::int64_t size);
    RulesPtr autoselectionRules() const { return autoselectionRules_.wrappedValue(); }
    // Published at once; applied to the private context on the queue.
    void setAutoselectionRules(RulesPtr rules);
    std::shared_ptr<DuplicatesMonitorAnalyticsSender> analyticsSender() const { return analyticsSender_.wrappedValue(); }
    void setAnalyticsSender(std::shared_ptr<DuplicatesMonitorAnalyticsSender> sender) { analyticsSender_.setWrappedValue(std::move(sender)); }
    // What the found date of a new finding is read from; the machine's clock unless replaced.
    void setClock(dispatch::ClockPtr clock) { clock_.setWrappedValue(std::move(clock)); }

    // --- Monitored locations (queue). Each saves, and republishes the list only when the save
    // stored something; the completion (when given) runs last, on the queue.
    // Appends one entry per location, repeats kept, not yet scanned.
    void addMonitoredLocations(const std::vector<ScanLocationPtr>& locations, bool addedManually, Completion completion = {});
    // Removes every entry of an equal location.
    void removeMonitoredLocations(const std::vector<ScanLocationPtr>& locations, Completion completion = {});
    // Marks the first entry of each location as scanned once in full.
    void markLocationsInitiallyScanned(const std::vector<ScanLocationPtr>& locations);
    // Schedules the above for the entry's location (any thread).
    void markLocationInitiallyScanned(const MonitoredLocationInfoPtr& location);
    // The folders the watcher listens to (queue); empty when the record has none. Setting saves.
    std::vector<FileUrl> urlsToMonitor() const;
    void setURLsToMonitor(const std::vector<FileUrl>& urls);

    // --- Indexes (queue).
    const MatchCriterionIndex& equivalenceByCriterion() const { return equivalenceByCriterion_; }
    const PathIndex& duplicatesByPath() const { return duplicatesByPath_; }
    // The paths of the stored copies (every state) that lie in `prefix`, by whole components, or
    // all without one; handed to `completion` on the queue (any thread may ask).
    void duplicatePaths(const std::optional<std::filesystem::path>& prefix,
                        std::function<void(std::vector<std::filesystem::path>)> completion);
    std::vector<std::filesystem::path> duplicatePaths() const;
    void rebuildEquivalenceIndex();
    void rebuildDuplicatesByPath();
    void restoreLastIdentifier();
    // The three above over one read of the groups, then the findings' nodes decoded ahead.
    void buildIndexes();
    void setLastIdentifier(std::int64_t identifier);
    void preloadRecentDuplicateNodes();

    // --- Match candidates (SaveCandidates.cpp).
    using CandidatePtr = std::shared_ptr<const EquivalenceCandidateInfo>;
    using Duplicates = std::vector<std::shared_ptr<QNDuplicate>>;
    using DuplicatesByPath = std::unordered_map<std::string, Duplicates>;
    struct InsertedEquivalence {
        std::shared_ptr<QNEquivalence> equivalence;
        Duplicates duplicates;  // in the candidate's member order
    };
    struct MatchedDuplicate {
        std::shared_ptr<QNDuplicate> duplicate;
        bool isNew = false;
    };
    // Any thread; returns at once. Stores the candidates one block of the queue each, the last
    // first, so that other work on the queue runs between two of them; then records the new
    // copies of active groups as findings (when allowed), saves, and calls `completion` on the
    // queue. An empty batch goes straight to that last step.
    void saveCandidates(std::vector<CandidatePtr> candidates, bool canGenerateRecentDuplicates, Completion completion = {});
    // Queue. The copies new to an active group: for a known criterion the members not stored yet
    // (stored ones are matched by path and take the file's new facts when it changed); for an
    // unknown one a new group, all members but the first.
    Duplicates saveCandidate(const EquivalenceCandidateInfo& candidate);
    // Queue. A new group of the candidate's members; its original is the member created first
    // (equal dates: the earlier member). None without members.
    std::optional<InsertedEquivalence> insertEquivalence(const EquivalenceCandidateInfo& candidate);
    MatchedDuplicate matchOrInsertDuplicate(const DuplicateCandidateInfo& member, const DuplicatesByPath& existingByPath,
                                            QNEquivalence& equivalence);
    // Queue. A copy of the member with the next identifier, indexed by its path, in no group yet.
    // A copy of another group indexed at that path, and not cleaned, leaves the store first: the
    // file there is no longer what that group matched. Null when the member has no stored form.
    std::shared_ptr<QNDuplicate> insertDuplicate(const DuplicateCandidateInfo& member, EquivalenceKind kind,
                                                 const QNEquivalence* equivalence = nullptr);
    // A cleaned copy found again in its place counts as present again.
    void reactivateDuplicate(QNDuplicate& duplicate);
    // The identifier after `identifier`; 0 after the largest.
    static std::int64_t nextIdentifier(std::int64_t identifier);

    // --- Vanished files (queue; VanishedDuplicates.cpp).
    // The copies stored at those places leave the store (cleaned ones stay: their files are
    // meant to be gone); their groups are repaired or, once empty, deleted. Nothing is saved when
    // no place is known.
    void removeDuplicates(const std::vector<FileUrl>& urls);
    MatchCriterionIndex detachDuplicates(const std::vector<FileUrl>& urls);
    // After the group lost copies: when every copy left is a finding, the oldest finding's copy
    // becomes the original (its finding goes); a group without copies leaves the index and the
    // store.
    void reconcileEquivalence(QNEquivalence& equivalence, const MatchCriterion& criterion);

    // --- Actions on findings (FindingActions.cpp). Any thread: each runs on the queue and calls
    // its completion on the main thread; removing and putting back call none once the storage is
    // gone when the cleaning service answers.
    // Moves the finding's copy to the Trash through the cleaning service, with a clean ID of its
    // own. Only while another copy of its group, neither cleaned nor ignored, is still in its place
    // as stored: otherwise duplicateNotFound, nothing is moved, and copies found gone leave the store.
    void clean(const RecentDuplicate& recentDuplicate, FindingCompletion completion) override;
    void putBack(const RecentDuplicate& recentDuplicate, FindingCompletion completion) override;
    // Saved at once.
    void ignore(const RecentDuplicate& recentDuplicate, FindingCompletion completion) override;
    void unignore(const RecentDuplicate& recentDuplicate, FindingCompletion completion) override;
    // Review of findings in the main window (ReviewOfFindings.cpp).
    void reviewAllRecentDuplicates(ReviewCompletion completion) override;
    void reviewRecentDuplicate(const objectstore::ObjectID& id, ReviewCompletion completion) override;
    void reviewRecentDuplicates(const std::vector<objectstore::ObjectID>& ids, ReviewCompletion completion) override;
    void finishReview() override;

    // Queue. The review's steps: its answer is given on the queue. No IDs: emptyListOfDuplicates;
    // none resolving to a group: duplicateNotFound; else the groups get the rules' selection, are
    // saved, and a new main-thread context ("DM UI", with an undo manager, the store's values
    // winning a conflict) takes the place of an earlier review's, its saves and the private
    // context's merged into each other until finishReview.
    void prepareReview(const std::vector<objectstore::ObjectID>& ids, const ReviewCompletion& completion);
    void refreshAutoselection(QNEquivalence& equivalence);
    DuplicatesMonitorReviewSpec makeReviewSpec(std::vector<objectstore::ObjectID> equivalenceIDs);
    // The end of a review on the queue: no more merging, no review context, a save, and then the
    // cleaned copies leave the store with the groups they leave without two copies.
    void finishReviewOnQueue();
    void deleteCleanedDuplicates();

    // Queue; made on first use. Move to Trash, empty folders kept.
    const std::shared_ptr<CleaningService>& cleaningService();
    const std::shared_ptr<const CleaningRules>& cleaningRules();
    // What the storage's cleans are started with (the running system's when not set); before the
    // first clean.
    void setCleaningTaskOptions(std::shared_ptr<const CleaningTaskOptions> options) { cleaningTaskOptions_ = std::move(options); }

    // --- Findings (queue).
    // The active findings, newest first (equal dates: the later copy first).
    const std::vector<std::shared_ptr<QNRecentDuplicate>>& recentDuplicates() const { return recentDuplicates_; }
    static std::vector<std::shared_ptr<QNRecentDuplicate>> activeRecentDuplicates(
        const std::vector<std::shared_ptr<QNRecentDuplicate>>& recentDuplicates);
    // The finding as a value; an error when its record has no permanent identity yet.
    Result<RecentDuplicatePtr> recentDuplicateValue(QNRecentDuplicate& recentDuplicate) const;
    // The summary of the record's active findings.
    RecentDuplicatesInfoPtr makeRecentDuplicatesInfo();
    // Works out the active findings, the cached size and the summary again and publishes them.
    void refreshRecentDuplicates();
    void updateCachedRecentDuplicatesSize();
    // Records a new finding for each copy of the private context that is not deleted, then
    // recordRecentDuplicates.
    void addRecentDuplicates(const std::vector<std::shared_ptr<QNDuplicate>>& duplicates);
    // Adds the records to the state, saves, refreshes, and reports the new findings to the analytics
    // sender when there is one and at least one finding is new.
    void recordRecentDuplicates(const std::vector<std::shared_ptr<QNRecentDuplicate>>& recentDuplicates);
    // None when no finding has that identity.
    std::shared_ptr<QNRecentDuplicate> fetchRecentDuplicate(const objectstore::ObjectID& id);
    // Raises the finding's status when it is further on, then publishes a new summary and saves.
    void updateStatus(QNRecentDuplicateStatus status, const RecentDuplicate& recentDuplicate);
    // Raises the status of the finding and of every older one (of all of them, newest first,
    // without one), then publishes a new summary and saves. Nothing without findings, or when the
    // finding is not among them.
    void updateStatus(QNRecentDuplicateStatus status, const RecentDuplicate* fromRecentDuplicate);

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
    Logger& logger() const override { return logger_ ? *logger_ : LoggingObject::logger(); }
    std::string logAuthor() const override { return "DuplicatesMonitorStateStorage"; }

private:
    // Reads or makes the state record and the published values (queue, once).
    void initialize();
    // The state's groups with their members, in the order they were stored.
    std::vector<std::shared_ptr<QNEquivalence>> storedGroups() const;
    void rebuildEquivalenceIndex(const std::vector<std::shared_ptr<QNEquivalence>>& groups);
    void rebuildDuplicatesByPath(const std::vector<std::shared_ptr<QNEquivalence>>& groups);
    void restoreLastIdentifier(const std::vector<std::shared_ptr<QNEquivalence>>& groups);
    // The state's findings with their copies, groups and the groups' members, read in batches.
    void prefetchRecentDuplicates();
    // The store's list of locations for decoding gains those of `locations` it lacks (queue).
    void includeInDecodingLocations(const std::vector<ScanLocationPtr>& locations);
    void applyAutoselectionRules(const RulesPtr& rules);
    void republishMonitoredLocations();
    void publishRecentDuplicates(std::vector<std::shared_ptr<QNRecentDuplicate>> recentDuplicates, RecentDuplicatesInfoPtr info);
    void publishRecentDuplicatesInfo(RecentDuplicatesInfoPtr info);
    void requireOnPrivateQueue(const char* what) const;
    // The active findings of the record, newest first.
    std::vector<std::shared_ptr<QNRecentDuplicate>> sortedActiveRecentDuplicates() const;
    RecentDuplicatesInfoPtr makeRecentDuplicatesInfo(const std::vector<std::shared_ptr<QNRecentDuplicate>>& active);
    // Gives the records that are new their permanent identities (by a save); false when it failed.
    bool obtainPermanentIDs(const std::vector<std::shared_ptr<QNRecentDuplicate>>& recentDuplicates);
    void reportNewFindings(const RecentDuplicatesInfo& info);
    // Deletes the copy and takes its path out of the index when the index holds that copy; its
    // group's criterion, read before, when it has one.
    std::optional<MatchCriterion> detachDuplicate(const std::shared_ptr<QNDuplicate>& duplicate);
    // The finding with that identity; none when there is none (or it is another kind of record).
    std::shared_ptr<QNRecentDuplicate> existingRecentDuplicate(const objectstore::ObjectID& id);
    void setIgnored(const RecentDuplicate& recentDuplicate, bool ignored, FindingCompletion completion);
    // Gives the completion, on the main thread, what the task's end makes of the finding.
    template <typename Task>
    void answerWhenDone(Task& task, const objectstore::ObjectID& id, FindingCompletion completion, bool reverting);
    // What a clean or a put back answers once the cleaning service is done (queue).
    Result<RecentDuplicatePtr> findingOutcome(const objectstore::ObjectID& id, const std::optional<Error>& channelError, bool reverting);

    const std::shared_ptr<objectstore::ManagedObjectContext> context_;
    const std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator_;
    const std::shared_ptr<DuplicatesMonitorCrashHandler> crashHandler_;
    const std::shared_ptr<FallbackCleaningPolicyHolder> fallbackCleaningPolicyHolder_;
    Logger* const logger_;

    std::shared_ptr<QNDuplicateMonitorState> managedState_;
    std::atomic<std::int64_t> lastIdentifier_{-1};
    std::atomic<std::int64_t> automaticThresholdSize_{0};
    std::atomic<bool> hadScanLocations_{false};
    Atomic<RulesPtr> autoselectionRules_;
    Atomic<std::shared_ptr<DuplicatesMonitorAnalyticsSender>> analyticsSender_;
    Atomic<dispatch::ClockPtr> clock_{dispatch::systemClock()};

    mutable std::recursive_mutex monitoredLocationsLock_;
    std::vector<MonitoredLocationInfoPtr> publishedMonitoredLocations_;
    mutable std::recursive_mutex recentDuplicatesLock_;
    // The records are the queue's; the lock keeps the list whole for a reader of its length.
    std::vector<std::shared_ptr<QNRecentDuplicate>> recentDuplicates_;
    RecentDuplicatesInfoPtr publishedRecentDuplicatesInfo_;

    MatchCriterionIndex equivalenceByCriterion_;
    PathIndex duplicatesByPath_;

    void observeContextSaves(const std::shared_ptr<objectstore::ManagedObjectContext>& ui);
    void removeContextObservers();

    std::mutex notificationTokensLock_;
    std::vector<objectstore::ManagedObjectContext::Subscription> notificationTokens_;
    std::shared_ptr<CleaningService> cleaningService_;
    std::shared_ptr<const CleaningRules> cleaningRules_;
    std::shared_ptr<const CleaningTaskOptions> cleaningTaskOptions_;

    mutable std::mutex uiContextLock_;
    std::shared_ptr<objectstore::ManagedObjectContext> uiContext_;
};

}  // namespace quorin
