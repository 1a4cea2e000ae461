// Findings opened in the main window's results browser: their groups get the rules' selection, a
// main-thread context on the monitor store shows them, and the two contexts take each other's
// saves while the review lasts. At its end the copies removed in it leave the store.

#include <unordered_set>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesMonitor/Sources/Candidates/StoredCandidateInfos.h"
#include "DuplicatesMonitor/Sources/Storage/DuplicatesMonitorStateStorage.h"
#include "FileServices/Sources/Autoselection/StoredGroupAutoselection.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "platform/objectstore/DispatchContextQueues.h"
#include "platform/objectstore/ObjectCast.h"
#include "platform/undo/UndoManager.h"

namespace quorin {

namespace {

// A caller may pass no completion; an empty function would throw when called.
void answer(const StorageActionsHandler::ReviewCompletion& completion, Result<DuplicatesMonitorReviewSpec> outcome) {
    if (completion) completion(std::move(outcome));
}

}  // namespace

// Does not require the private queue: the IDs are copied under the lock, which is released before
// the review is queued. An empty list is passed on too, so the caller gets its error through the
// completion.
void DuplicatesMonitorStateStorage::reviewAllRecentDuplicates(ReviewCompletion completion) {
    std::vector<objectstore::ObjectID> ids;
    {
        std::lock_guard lock(recentDuplicatesLock_);
        for (const auto& recentDuplicate : recentDuplicates_) ids.push_back(recentDuplicate->objectID());
    }
    reviewRecentDuplicates(ids, std::move(completion));
}

void DuplicatesMonitorStateStorage::reviewRecentDuplicate(const objectstore::ObjectID& id, ReviewCompletion completion) {
    reviewRecentDuplicates({id}, std::move(completion));
}

// Returns at once. The IDs and the completion travel with the block, and the completion is called
// on the storage's private queue, not on the caller's thread.
void DuplicatesMonitorStateStorage::reviewRecentDuplicates(const std::vector<objectstore::ObjectID>& ids, ReviewCompletion completion) {
    perform(Execution::async, [this, ids, completion = std::move(completion)] { prepareReview(ids, completion); });
}

// Goes from findings to their groups, refreshes each group's selection, saves, then hands the
// group IDs to a new main-thread context. The two errors differ: emptyListOfDuplicates means
// nothing was asked for, duplicateNotFound that nothing asked for led to a saved group.
void DuplicatesMonitorStateStorage::prepareReview(const std::vector<objectstore::ObjectID>& ids, const ReviewCompletion& completion) {
    requireOnPrivateQueue("prepareReview");
    if (ids.empty()) {
        answer(completion, makeStorageActionError(StorageActionError::emptyListOfDuplicates));
        return;
    }
    std::vector<std::shared_ptr<QNEquivalence>> equivalences;
    std::unordered_set<const QNEquivalence*> seen;
    for (const auto& id : ids) {
        auto record = existingRecentDuplicate(id);
        auto duplicate = record ? record->duplicate() : nullptr;
        auto equivalence = duplicate ? duplicate->equivalence() : nullptr;
        // A group is taken once, in the order its first finding appears: three findings, two of
        // them in one group, open two groups. IDs whose record, copy or group is gone are passed
        // over, so the rest can still be reviewed.
        if (equivalence && !equivalence->isDeleted() && seen.insert(equivalence.get()).second) equivalences.push_back(std::move(equivalence));
    }
    for (const auto& equivalence : equivalences) refreshAutoselection(*equivalence);
    // Saved, every group has its lasting identity, by which the other context finds it.
    perform(Execution::immediate, [this] { saveChanges(); });
    std::vector<objectstore::ObjectID> equivalenceIDs;
    for (const auto& equivalence : equivalences) {
        // A group the save could not store still has a temporary ID, which the other context could
        // not look up, so it is left out.
        if (!equivalence->objectID().isTemporary()) equivalenceIDs.push_back(equivalence->objectID());
    }
    if (equivalenceIDs.empty()) {
        answer(completion, makeStorageActionError(StorageActionError::duplicateNotFound));
        return;
    }
    answer(completion, makeReviewSpec(std::move(equivalenceIDs)));
}

// Rules kept with the store come before the storage's own. Without a resolver or any rules the
// group keeps the selection it has, at first the plain one from insertEquivalence.
void DuplicatesMonitorStateStorage::refreshAutoselection(QNEquivalence& equivalence) {
    requireOnPrivateQueue("refreshAutoselection");
    const ResultsStoreContext facts(*context_);
    auto resolver = facts.resolver();
    auto rules = facts.localAutoselectionRules();
    if (!rules) rules = autoselectionRules();
    if (!resolver || !rules) return;
    Autoselector autoselector(resolver, *rules);
    detectStoredSelectionConfigurations(autoselector, equivalence).setup(equivalence);
}

DuplicatesMonitorReviewSpec DuplicatesMonitorStateStorage::makeReviewSpec(std::vector<objectstore::ObjectID> equivalenceIDs) {
    requireOnPrivateQueue("makeReviewSpec");
    // Made and set up here, before any other thread knows it: waiting for the main thread would
    // wait for ever when the main thread itself waits for this queue.
    auto ui = objectstore::ManagedObjectContext::create(coordinator_, objectstore::mainContextQueue());
    ui->setUndoManager(std::make_shared<undo::UndoManager>());
    ui->setMergePolicy(objectstore::MergePolicy::storeTrump);
    ui->userInfo()["name"] = std::string(kUIContextName);
    // Set before the observers are added: the observer of the monitor's saves asks for the current
    // UI context at each save and does nothing while there is none.
    setUIManagedObjectContext(ui);
    observeContextSaves(ui);
    return DuplicatesMonitorReviewSpec{ui, std::move(equivalenceIDs), scanLocations()};
}

void DuplicatesMonitorStateStorage::observeContextSaves(const std::shared_ptr<objectstore::ManagedObjectContext>& ui) {
    // Dropped first, so a second review started before the first was finished does not get each
    // save merged twice.
    removeContextObservers();
    std::vector<objectstore::ManagedObjectContext::Subscription> tokens;
    auto crashHandler = crashHandler_;
    // The monitor's saves go to the UI context, merged on that context's own queue. The storage is
    // held weakly because it keeps these subscriptions itself; a strong pointer would form a cycle
    // and neither would be freed.
    tokens.push_back(context_->onDidSave([weak = weak_from_this(), crashHandler](const objectstore::DidSaveNotice& notice) {
        auto self = weak.lock();
        auto target = self ? self->uiManagedObjectContext() : nullptr;
        if (!target) return;
        // The context is held weakly here too, so a merge still waiting when the review ends does
        // not keep it alive and does nothing once it is gone.
        target->perform([context = std::weak_ptr<objectstore::ManagedObjectContext>(target), crashHandler, notice] {
            auto held = context.lock();
            if (!held) return;
            crashHandler->performOngoingOperation([&] { held->mergeChanges(notice); });
        });
    }));
    // The other direction: what the user changes in the review is merged into the monitor's
    // context, on the private queue where that context is used.
    tokens.push_back(ui->onDidSave([weak = weak_from_this()](const objectstore::DidSaveNotice& notice) {
        auto self = weak.lock();
        if (!self) return;
        self->perform(Execution::async, [self = self.get(), notice] {
            self->context_->mergeChanges(notice);
            self->context_->processPendingChanges();
        });
    }));
    std::lock_guard lock(notificationTokensLock_);
    notificationTokens_ = std::move(tokens);
}

// The tokens are swapped out under the lock and reset after it is released, so cancelling does not
// run with the lock held. A second call finds an empty list and does nothing.
void DuplicatesMonitorStateStorage::removeContextObservers() {
    std::vector<objectstore::ManagedObjectContext::Subscription> tokens;
    {
        std::lock_guard lock(notificationTokensLock_);
        tokens.swap(notificationTokens_);
    }
    for (auto& token : tokens) token.reset();
}

void DuplicatesMonitorStateStorage::finishReview() {
    perform(Execution::async, [this] { finishReviewOnQueue(); });
}

void DuplicatesMonitorStateStorage::finishReviewOnQueue() {
    requireOnPrivateQueue("finishReview");
    // The observers go before the save below, so that save is no longer passed on to a context
    // whose review is over.
    removeContextObservers();
    setUIManagedObjectContext(nullptr);
    perform(Execution::immediate, [this] { saveChanges(); });
    // Queued as a block of its own rather than run here, so blocks already waiting, such as the
    // merge of a save made in the review, come before it and their changes are seen.
    perform(Execution::async, [this] { deleteCleanedDuplicates(); });
}

// Works in two passes with a save between them: first the cleaned copies are detached, then the
// groups they came from are judged by what is left. A failed fetch is logged and treated as no
// copies, and the findings are still refreshed at the end.
void DuplicatesMonitorStateStorage::deleteCleanedDuplicates() {
    requireOnPrivateQueue("deleteCleanedDuplicates");
    auto fetched = context_->fetch<QNDuplicate>(objectstore::FetchRequest{});
    if (!fetched) logError(fetched.error());
    std::vector<std::pair<std::shared_ptr<QNEquivalence>, MatchCriterion>> touched;
    std::unordered_set<const QNEquivalence*> seen;
    for (const auto& duplicate : fetched ? *fetched : Duplicates{}) {
        if (duplicate->isDeleted() || !isCleaned(*duplicate)) continue;
        // Read before the copy is detached, since the second pass needs the group. The criterion
        // is kept beside it because reconcileEquivalence asks for it.
        auto equivalence = duplicate->equivalence();
        auto criterion = detachDuplicate(duplicate);
        if (equivalence && criterion && seen.insert(equivalence.get()).second) touched.emplace_back(equivalence, *criterion);
    }
    perform(Execution::immediate, [this] { saveChanges(); });
    // A group left without two copies would be refilled by a later candidate around an original
    // that is gone: it leaves the store, its remaining copy with it.
    for (const auto& [equivalence, criterion] : touched) {
        Duplicates left;
        for (const auto& duplicate : equivalence->duplicates()) {
            if (!duplicate->isDeleted()) left.push_back(duplicate);
        }
        // A group of three with one copy cleaned keeps two and stays; a group of two with one
        // cleaned has one left and is taken apart below.
        if (left.size() >= 2) {
            resetIsActive(*equivalence);
            continue;
        }
        // The remaining copies were gathered into a list of their own first, so this loop does not
        // walk the group's members while they are being detached.
        for (const auto& duplicate : left) (void)detachDuplicate(duplicate);
        reconcileEquivalence(*equivalence, criterion);
    }
    perform(Execution::immediate, [this] { saveChanges(); });
    // Last, so the published list and the cached size no longer include findings whose copies were
    // just removed.
    refreshRecentDuplicates();
}

}  // namespace quorin
