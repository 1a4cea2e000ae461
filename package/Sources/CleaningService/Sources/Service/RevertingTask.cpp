/*
 * Puts removed copies back and records each result before going on to the next copy. revert()
 * picks the IDs, fetches their items, leaves the mark, drops journal records that are no longer
 * needed and then works policy by policy: prepare, revert the items one by one, tear down. An
 * item's outcome goes through the cleaning context's report callback to saveItem(), which can
 * still turn a success into a failure. Journal records of an item go only after its save, and the
 * mark only after the last group, so a run stopped in between leaves behind what the next one
 * needs.
 */
#include "CleaningService/Sources/Service/RevertingTask.h"

#include <chrono>
#include <set>

#include "CleaningService/Sources/Model/CleaningContext.h"
#include "CleaningService/Sources/Model/CleaningItemsFetch.h"
#include "CleaningService/Sources/Model/CleaningNote.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/Sources/Performers/CrashReconciliation.h"
#include "CleaningService/Sources/Service/InterruptedWork.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"

namespace quorin {

RevertingTask::RevertingTask(RevertingRequest request, std::shared_ptr<dispatch::SerialQueue> internalQueue,
                             std::shared_ptr<AppAgentsProvider> appAgentsProvider, CleaningTaskOptions options)
    : impl_(std::move(request), std::move(internalQueue)), appAgentsProvider_(std::move(appAgentsProvider)), options_(std::move(options)) {}

void RevertingTask::start() {
    // The closure holds the task itself, so it stays alive until the work has run even if the
    // caller lets go of it. This needs the task to be owned by a shared_ptr.
    performOnTaskContext(shared_from_this(), "reverting", [self = shared_from_this()](auto& context) { return self->revert(context); });
}

namespace {

// Where the item's actions moved its copy: the sources of the moves that put it back.
std::vector<std::filesystem::path> movedPlacesOf(const RevertingItem& item) {
    std::vector<std::filesystem::path> places;
    for (const auto& action : item.cleaningNote()->actions()) {
        const auto* moved = dynamic_cast<const CleaningMovedAction*>(action.get());
        // Actions that are not moves, and moves with no recorded destination, add nothing.
        if (const auto place = moved ? moved->recordedDestinationPath() : std::nullopt) places.push_back(*place);
    }
    return places;
}

}  // namespace

Result<std::vector<objectstore::ObjectID>> RevertingTask::idsToPutBack(objectstore::ManagedObjectContext& context) const {
    const auto& request = impl_.request();
    if (!request.reconcileOnly) return request.duplicateIDs;
    // After a stop, any removed copy of the store may be on its way back.
    auto duplicates = context.fetch<QNDuplicate>({});
    if (!duplicates.ok()) return duplicates.error();
    std::vector<objectstore::ObjectID> removed;
    for (const auto& duplicate : *duplicates) {
        // The test is on the stored note rather than on the request, whose IDs are not looked at
        // when reconciling.
        if (isCleaned(*duplicate)) removed.push_back(duplicate->objectID());
    }
    return removed;
}

Result<RevertingResult> RevertingTask::revert(objectstore::ManagedObjectContext& context) {
    const auto& request = impl_.request();
    auto ids = idsToPutBack(context);
    if (!ids.ok()) return ids.error();
    auto fetched = fetchRevertingItems(*ids, context);
    if (!fetched.ok()) return fetched.error();
    const auto ops = taskEnvironment(options_).ops;
    const auto storeFile = storeFileOf(context);
    // A put back that a crash could stop leaves its mark first (InterruptedWork.h).
    if (storeFile && !request.reconcileOnly && !fetched->empty()) {
        // Written before any policy runs; if it cannot be written, the put back ends here with no
        // copy touched. A put back has no clean ID or rules to keep, so the mark holds 0, null and
        // the scan locations.
        auto marked = markInterruptibleWork(ops, *storeFile, InterruptedWork{InterruptedWork::Kind::putBack, 0, nullptr, request.scanLocations});
        if (!marked.ok()) return marked.error();
    }
    const auto journal = crossingJournal(context, ops);
    // Done before the items are handled, so records of moves already finished and saved are gone
    // by the time the reconciliation reads the journal.
    if (journal) forgetSavedCrossings(*journal, *fetched, context);
    RevertingResult result;
    // Assumes a note with a session on each fetched item; neither is checked for null here or in
    // the loop below.
    const auto policyOfNote = [](const RevertingItem& item) { return item.cleaningNote()->session()->policy(); };
    for (const auto& [policy, items] : groupedByPolicy(*fetched, policyOfNote)) {
        // Each policy group gets its own environment, performers and context, while the journal is
        // shared by them all.
        auto environment = taskEnvironment(options_);
        environment.crossingJournal = journal;
        const CrashReconciliation reconciliation(
            environment.ops, environment.trash,
            [this](const Error& error) { logError(error, std::optional<std::string>("Tidying up after a stopped put back"), std::nullopt); },
            journal);
        FileActionPerformers performers(environment);
        CleaningContext cleaningContext(
            [this, &context, &journal](const SessionReport& report) {
                // The context type also serves cleans, whose reports carry no reverting item;
                // going on with one would dereference null below.
                if (report.kind != SessionReport::Kind::saveRevertingResultsForItem) {
                    std::fprintf(stderr, "Unreachable Condition: a cleaning report sent to a put back\n");
                    std::abort();
                }
                // Saved: its moves back need no record any more. Unsaved, the record lets the next
                // put back find a copy that came back from another file system.
                if (saveItem(*report.revertingItem, report.session, context) && journal) {
                    for (const auto& place : movedPlacesOf(*report.revertingItem)) journal->forget(place);
                }
            },
            nullptr, [this] { return canContinue(); }, reconciliation.wrap(performers.performers()));
        // Paired with tearDown after the loop. Nothing inside the loop leaves it early, so a group
        // that was prepared is also torn down.
        policy->prepare(cleaningContext, appAgentsProvider_.get(), AppAgentAction::revert);
        log("Start of reversion of policy " + policy->description());
        const auto start = std::chrono::system_clock::now();
        for (const auto& item : items) {
            // Reconciling, only a copy a stopped put back already brought back is taken up.
            if (request.reconcileOnly && !reconciliation.isOnItsWayBack(*item)) {
                // The copy stays recorded as removed and is in neither list of the result; only
                // what the stopped run left unfinished for it is dealt with.
                reconciliation.discardUnfinishedReturn(*item);
                continue;
            }
            // Each copy under the session that removed it: whether it was really removed is its
            // own note's to say.
            const auto& session = item->cleaningNote()->session();
            // Must come before revertItem, since items grouped under one policy can come from
            // different sessions and the context holds one session at a time.
            cleaningContext.setSession(session);
            policy->revertItem(*item, cleaningContext);
            // Reported before the item is sorted into a list below: a failed save sets the item's
            // state, and that is what moves its ID from the reverted to the failed ones.
            cleaningContext.reportsWriter()(SessionReport{SessionReport::Kind::saveRevertingResultsForItem, nullptr, item, session});
            (item->state() ? result.failedDuplicateIDs : result.revertedDuplicateIDs).push_back(item->duplicateID());
        }
        log("Finished of reversion of policy for " + logger().stringForTiming(start));
        policy->tearDown(cleaningContext, appAgentsProvider_.get(), AppAgentAction::revert);
    }
    if (journal) journal->removeFolderIfEmpty();
    // Also clears the mark of the stopped run when this one only reconciled. The error returns
    // above skip this line, so a mark found at launch survives a fetch that failed and can be
    // taken up again.
    if (storeFile) clearInterruptibleWork(ops, *storeFile);
    return result;
}

std::shared_ptr<CrossingMoveJournal> RevertingTask::crossingJournal(objectstore::ManagedObjectContext& context, const fs::FileOps& ops) const {
    const auto storeFile = storeFileOf(context);
    // A store held in memory has nothing to keep records beside; moves are then not recorded.
    if (!storeFile) return nullptr;
    return std::make_shared<CrossingMoveJournal>(CrossingMoveJournal::putBackFolderBeside(*storeFile), ops);
}

void RevertingTask::forgetSavedCrossings(CrossingMoveJournal& journal, const std::vector<RevertingItemPtr>& toPutBack,
                                         objectstore::ManagedObjectContext& context) const {
    std::set<objectstore::ObjectID> removed;
    // The fetched items are the copies still recorded as removed. If 1, 2 and 3 were requested and
    // 1 and 3 fetched, only 2 is looked up below.
    for (const auto& item : toPutBack) removed.insert(item->duplicateID());
    // A requested copy recorded as back: a record of a move to its path is of a put back stopped
    // after its save.
    std::set<std::filesystem::path> back;
    for (const auto& id : impl_.request().duplicateIDs) {
        // The journal record of a copy still to be put back must stay: it may be the only trace of
        // where a stopped run took the copy.
        if (removed.contains(id)) continue;
        auto object = context.existingObject(id);
        const auto duplicate = object.ok() ? std::dynamic_pointer_cast<QNDuplicate>(*object) : nullptr;
        const auto node = duplicate ? duplicate->node() : nullptr;
        // Normalised so that two spellings of one path agree: "/a/./b" becomes "/a/b". Copies that
        // no longer exist, or have no node or URL, are skipped.
        if (const auto url = node ? node->url() : std::nullopt) back.insert(url->path().lexically_normal());
    }
    if (!back.empty()) journal.forgetFinishedMovesTo(back);
}

// Each step runs only if the ones before it succeeded, and all of them end in a single save, so
// the node and the note are stored together or not at all.
bool RevertingTask::saveItem(RevertingItem& item, const CleaningSessionPtr& session, objectstore::ManagedObjectContext& context) {
    auto object = context.existingObject(item.duplicateID());
    auto duplicate = object.ok() ? std::dynamic_pointer_cast<QNDuplicate>(*object) : nullptr;
    // A copy that is gone from the store, or is of another type, counts as a failed save although
    // nothing was written.
    Result<void> saved = duplicate ? Result<void>() : Result<void>(CleaningError(CleaningError::undefined).toError());
    if (saved.ok() && item.updatedNode()) saved = duplicate->setNode(std::const_pointer_cast<QNBaseNode>(item.updatedNode()));
    if (saved.ok()) {
        CleaningNotePtr note;
        // With no error the note stays null, and setting it clears the record of the removal. With
        // one, the new note keeps the actions still in effect, so they can be undone later.
        if (const auto& error = item.state()) note = std::make_shared<RevertingFailedCleaningNote>(item.actionsInEffect(), session, *error);
        saved = setCleaningNote(*duplicate, note);
    }
    if (saved.ok()) saved = saveTaskContext(options_, context);
    if (!saved.ok()) {
        logError(saved.error(), std::optional<std::string>("Saving the put-back result"), item.sourceURL().path());
        // The context is shared by all the items, so changes left on this copy could otherwise go
        // out with the next item's save.
        if (duplicate) context.refresh(duplicate, false);
        // An error from the put back itself is kept, as it says more than the failed save.
        if (!item.state()) item.setState(CleaningError(CleaningError::undefined));
    }
    ++itemsCompleted_;
    const auto requested = impl_.request().duplicateIDs.size();
    // Failed items count as completed too. With 4 copies requested, the first item reports 0.25
    // and the second 0.5; with none requested, as a reconciling run may have, it reports 1.0
    // rather than divide by zero.
    impl_.resultContainer().update(RevertingReport{requested ? static_cast<double>(itemsCompleted_) / static_cast<double>(requested) : 1.0});
    return saved.ok();
}

}  // namespace quorin
