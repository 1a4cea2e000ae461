#pragma once
// One clean: the copies marked with the request's clean ID, picked up in a private context of
// their own on the results store, split by the policy that removes them, each group cleaned inside
// a cleaning session stored before any file of the group is touched.
//
// Each item's outcome is saved as soon as it is known, one save per item, and then reported
// (progressChanged); its note is sent as soon as the policy has it (didEmitCleaningNote), the same
// note that is saved. A save that fails is rolled back: the copy keeps the note it had, the item's
// actions are undone and it counts as failed (its failure note is sent, not stored). An item whose
// actions cannot all be undone (a permanent removal) is never rolled back: its save is tried
// again, and it counts and shows as removed even when the store never takes it. Three failed
// saves in a row stop the clean: the store no longer records what is done.
//
// While it runs a clean keeps a mark beside its store file (InterruptedWork.h), so a launch after a
// crash reconciles the store: a request that only reconciles records what the stopped run did and
// touches nothing else.
//
// Only the items a policy got to are counted and noted: after a stop, a cancellation or a volume
// whose option must change, the rest keep no note and their clean ID, so a later run with the
// same clean ID picks them up (and finds what a stopped run did, CrashReconciliation.h). The
// volume the user is asked about is the first one a group gave.
//
// Threads: start() runs on the service's task pool and returns once the context is set up; the
// clean runs on the context's queue. cancel() may be called from any thread and never waits.

#include <memory>
#include <unordered_set>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/Model/CleaningReport.h"
#include "CleaningService/Sources/Model/CleaningResult.h"
#include "CleaningService/Sources/Service/TaskContext.h"
#include "FileServices/Sources/AppAgents/AppAgentsProvider.h"
#include "FileServices/Sources/Service/CancellationMode.h"
#include "FileServices/Sources/Service/TaskType.h"

namespace quorin {

class CleaningContext;

using CleaningResultProducer = dispatch::Producer<CleaningReport, CleaningResult>;

class CleaningTask final : public TaskImplOwner<CleaningRequest, CleaningResultProducer>,
                           public std::enable_shared_from_this<CleaningTask> {
public:
    static constexpr int kMaxFailedSavesInARow = 3;
    // How many more times the record of an item whose removal cannot be undone is saved when its
    // first save fails.
    static constexpr int kSaveRetriesOfWhatCannotBeUndone = 2;

    CleaningTask(CleaningRequest request, std::shared_ptr<dispatch::SerialQueue> internalQueue,
                 std::shared_ptr<AppAgentsProvider> appAgentsProvider, std::shared_ptr<FallbackCleaningPolicyHolder> holder,
                 CleaningTaskOptions options = {});

    const Impl& impl() const override { return impl_; }
    std::string logAuthor() const override { return "CleaningTask"; }
    bool canContinue() const override { return cancellation_.canPerformHeavyActivities(); }
    void start() override;
    void cancel() { cancellation_.cancel(CancellationMode::stopAllActivities); }

private:
    using Items = std::vector<std::shared_ptr<CleaningItem>>;

    Result<CleaningResult> clean(objectstore::ManagedObjectContext& context);
    void cleanGroup(const Items& items, objectstore::ManagedObjectContext& context, const CleaningPolicyPtr& policy,
                    const CleaningRules::VolumeLookup& volumeOf, CleaningResult& result);
    // The record of moves across file systems kept beside the store file; none for a store in memory.
    std::shared_ptr<CrossingMoveJournal> crossingJournal(objectstore::ManagedObjectContext& context, const fs::FileOps& ops) const;
    // Drops the crossing records of copies not among `items`, and the journal's folder once empty.
    void tidyCrossingJournal(const Items& items, objectstore::ManagedObjectContext& context) const;
    void storeSession(objectstore::ManagedObjectContext& context, const CleaningSessionPtr& session) const;
    // Records what a stopped run did to the items and sets back replacements it left half done.
    void reconcileItems(const Items& items, CleaningContext& context, FileActionPerformers& performers,
                        objectstore::ManagedObjectContext& storeContext);
    // Stores the item's updated node, and nothing else of it.
    void saveNode(const CleaningItem& item, objectstore::ManagedObjectContext& context);
    void writeReport(const SessionReport& report, objectstore::ManagedObjectContext& context, CleaningContext& cleaningContext);
    void saveItem(CleaningItem& item, const CleaningSessionPtr& session, objectstore::ManagedObjectContext& context,
                  CleaningContext& cleaningContext);
    void tally(const Items& items, const CleaningPolicy& policy, CleaningResult& result) const;
    bool mayGoOn() const { return canContinue() && failedSavesInARow_ < kMaxFailedSavesInARow; }

    Impl impl_;
    const std::shared_ptr<AppAgentsProvider> appAgentsProvider_;
    const std::shared_ptr<FallbackCleaningPolicyHolder> fallbackCleaningPolicyHolder_;
    const CleaningTaskOptions options_;
    CancellationState cancellation_;

    // The context's queue only.
    CleaningProgress progress_;
    int failedSavesInARow_ = 0;
    std::unordered_set<const CleaningItem*> processed_;
};

}  // namespace quorin
