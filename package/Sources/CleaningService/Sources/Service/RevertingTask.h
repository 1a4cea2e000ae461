#pragma once
// One put back: the requested copies whose note records a removal, grouped by the policy of their
// note's session; each copy's actions undone last first, under the session of its own note (so a
// copy removed in a fake-removal session is only waited for, whatever the others' sessions were),
// and its record saved at once: the note cleared, or a reverting-failed note that keeps the copy's
// session and the actions still in effect. A copy brought back under another name or from another
// device gets its node updated to the file that is there now.
//
// A copy whose record cannot be saved counts as failed: what was put back stays back, and the next
// put back finds it back already (CrashReconciliation.h).
//
// A copy copied back from another file system is recorded in a crossing journal beside the store
// file before it is copied (CrossingMoveJournal.h); its record goes once its outcome is saved, so a
// put back stopped in between finds on its next run where the copy went.
//
// While it runs a put back keeps a mark beside its store file (InterruptedWork.h), so a launch
// after a crash reconciles the store: a request that only reconciles puts back, and records so, the
// copies a stopped put back already brought back, and touches nothing else.
//
// Threads: as the cleaning task. cancel() only makes the policies' continuation test answer false;
// the copies handed out are all handled.

#include <memory>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/Model/CleaningItem.h"
#include "CleaningService/Sources/Model/CleaningReport.h"
#include "CleaningService/Sources/Model/RevertingRequest.h"
#include "CleaningService/Sources/Service/TaskContext.h"
#include "FileServices/Sources/AppAgents/AppAgentsProvider.h"
#include "FileServices/Sources/Service/CancellationMode.h"
#include "FileServices/Sources/Service/TaskType.h"

namespace quorin {

using RevertingResultProducer = dispatch::Producer<RevertingReport, RevertingResult>;

class RevertingTask final : public TaskImplOwner<RevertingRequest, RevertingResultProducer>,
                            public std::enable_shared_from_this<RevertingTask> {
public:
    RevertingTask(RevertingRequest request, std::shared_ptr<dispatch::SerialQueue> internalQueue,
                  std::shared_ptr<AppAgentsProvider> appAgentsProvider, CleaningTaskOptions options = {});

    const Impl& impl() const override { return impl_; }
    std::string logAuthor() const override { return "RevertingTask"; }
    bool canContinue() const override { return cancellation_.canPerformHeavyActivities(); }
    void start() override;
    void cancel() { cancellation_.cancel(CancellationMode::stopAllActivities); }

private:
    Result<RevertingResult> revert(objectstore::ManagedObjectContext& context);
    // The request's copies; reconciling, every removed copy of the store.
    Result<std::vector<objectstore::ObjectID>> idsToPutBack(objectstore::ManagedObjectContext& context) const;
    // Whether the item's outcome was saved.
    bool saveItem(RevertingItem& item, const CleaningSessionPtr& session, objectstore::ManagedObjectContext& context);
    // The record of moves back across file systems kept beside the store file; none for a store in memory.
    std::shared_ptr<CrossingMoveJournal> crossingJournal(objectstore::ManagedObjectContext& context, const fs::FileOps& ops) const;
    // Drops the records of moves back to requested copies that are no longer recorded as removed.
    void forgetSavedCrossings(CrossingMoveJournal& journal, const std::vector<RevertingItemPtr>& toPutBack,
                              objectstore::ManagedObjectContext& context) const;

    Impl impl_;
    const std::shared_ptr<AppAgentsProvider> appAgentsProvider_;
    const CleaningTaskOptions options_;
    CancellationState cancellation_;

    // The context's queue only.
    std::int64_t itemsCompleted_ = 0;
};

}  // namespace quorin
