#pragma once
// What a policy and the actions it runs share while one policy group of a clean or a put back is
// worked through: where reports go, the group's session, whether the work may go on, the library
// agents, and the steps every file policy runs for an item (the cleaning option, the hard-link
// replacement, the removal of a folder the item left empty).
//
// The steps never throw or return an error: the first failure of an item is recorded in the item,
// the item's earlier actions are reverted last first, and later steps skip the failed item.
// Reverting after a failure only logs its own failures: the item keeps the error that failed it.
//
// What the steps perform and how an action is undone are given as CleaningPerformers, so the
// steps stand apart from the file operations. A context belongs to the task that made it and is
// used on that task's working queue only; canContinue is the one value read across threads.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CleaningService/Sources/CleaningPolicy/AgentAnswerWait.h"
#include "CleaningService/Sources/Model/CleaningItem.h"
#include "CleaningService/Sources/Model/CleaningReport.h"
#include "CleaningService/Sources/Model/CleaningSession.h"
#include "platform/fs/FileOps.h"

namespace quorin {

class CleaningContext;
class CleaningMovedAction;
class CleaningReplacedAction;
class QNITunesApplicationAgent;
class QNPhotosApplicationAgent;

struct CleaningPerformers {
    // The action of the item's cleaning option (Trash, folder, permanent removal).
    std::function<Result<CleaningActionPtr>(CleaningItem&, CleaningContext&)> cleaningOption;
    // The deletion of the item's track from its Music/iTunes library.
    std::function<Result<CleaningActionPtr>(CleaningItem&, CleaningContext&)> iTunesItemDeletion;
    // The replacement of the removed copy by a hard link to its link target; null when the item
    // cannot be replaced.
    std::function<Result<CleaningActionPtr>(CleaningItem&, CleaningContext&)> hardLinkReplacement;
    // Undoes one action of an item.
    std::function<Result<void>(const CleaningAction&, CleanableItem&, CleaningContext&)> revert;
    // Waits the given number of seconds (a fake-removal session's stand-in for reverting).
    std::function<void(double)> wait;
    // Finds what an interrupted run already did to an item whose copy is no longer the one scanned:
    // the actions to record, or none when nothing was found. Optional.
    std::function<std::optional<CleaningActions>(const CleaningItem&, CleaningContext&)> reconcile;
    // Whether an interrupted put back already undid the action (the copy is back). Optional.
    std::function<bool(const CleaningAction&, const CleanableItem&)> undoneAlready;
    // How a policy waits for a library agent's answer.
    AgentAnswerWait agentWait;
    // Readies in one go what the cleaning option of a run of items needs (their trash records), and
    // makes durable what the steps of the run before did. Optional.
    std::function<void(const std::vector<std::shared_ptr<CleaningItem>>&, CleaningContext&)> prepareItems;
    // Makes durable what the steps did since prepareItems, readying no other run. Optional.
    std::function<void(CleaningContext&)> settleItems;
    // The file operations of the removal of emptied folders; the running system's when not given.
    std::optional<fs::FileOps> folderOps;
    // Undoes a replacement by a hard link together with the move of the copy before it. Optional:
    // without it the two are undone one by one.
    std::function<Result<void>(const CleaningMovedAction&, const CleaningReplacedAction&, CleanableItem&, CleaningContext&)>
        revertReplacement;
};

class CleaningContext {
public:
    using ReportsWriter = std::function<void(const SessionReport&)>;
    using ContinuationTest = std::function<bool()>;

    CleaningContext(ReportsWriter reportsWriter, CleaningSessionPtr session, ContinuationTest canContinueBlock,
                    CleaningPerformers performers);

    const ReportsWriter& reportsWriter() const { return reportsWriter_; }
    const CleaningSessionPtr& session() const { return session_; }
    void setSession(CleaningSessionPtr session) { session_ = std::move(session); }
    const ContinuationTest& canContinueBlock() const { return canContinueBlock_; }
    const std::shared_ptr<QNITunesApplicationAgent>& iTunesAgent() const { return iTunesAgent_; }
    void setITunesAgent(std::shared_ptr<QNITunesApplicationAgent> agent) { iTunesAgent_ = std::move(agent); }
    const std::shared_ptr<QNPhotosApplicationAgent>& photosAgent() const { return photosAgent_; }
    void setPhotosAgent(std::shared_ptr<QNPhotosApplicationAgent> agent) { photosAgent_ = std::move(agent); }
    // The mount point of a file as the rules' per-volume options key it; the running system's
    // mount table, read once, when none was set.
    const CleaningRules::VolumeLookup& volumeLookup();
    void setVolumeLookup(CleaningRules::VolumeLookup lookup) { volumeLookup_ = std::move(lookup); }
    // How many moves to the Trash are made durable together; none for the policy's own number.
    std::optional<std::size_t> itemsPerDurableRun() const { return itemsPerDurableRun_; }
    void setItemsPerDurableRun(std::size_t items) { itemsPerDurableRun_ = std::max<std::size_t>(items, 1); }

    // Steps of runs of items whose changes are made durable together: prepareItems before the first
    // step of any item of a run, and then either prepareItems of the next run or settleItems after
    // the run's last step; either makes the run durable, and only then is any of its items saved.
    void prepareItems(const std::vector<std::shared_ptr<CleaningItem>>& items) {
        if (performers_.prepareItems) performers_.prepareItems(items, *this);
    }
    void settleItems() {
        if (performers_.settleItems) performers_.settleItems(*this);
    }
    void applyCleaningOption(CleaningItem& item);
    void applyHardLinkReplacement(CleaningItem& item);
    // Fails the item as undefined when no deletion was given.
    void applyITunesItemDeletion(CleaningItem& item);
    // Adds the action after the item's others; the item must not have failed.
    void appendAction(const CleaningActionPtr& action, CleaningItem& item);
    // Records the first failure of an item and reverts the actions it had done; later failures of
    // a failed item are dropped.
    void failItem(CleaningItem& item, const Error& error);
    // Undoes the actions last first, stopping at the first that cannot be undone (an action that
    // can never be reverted, such as a permanent removal, or one whose undo failed, logged); in a
    // fake-removal session it only waits the session's delay. Gives the actions still in effect,
    // in their order (empty when every one was undone).
    CleaningActions revertActions(const CleaningActions& actions, CleanableItem& item);
    // Undoes the last of the first `remaining` actions, or, when it is a replacement by a hard link
    // that follows a move of the copy, the two together; `remaining` then counts what is left.
    // Fails, undoing nothing more, at an action that can never be undone (revertIsImpossible).
    Result<void> revertLast(const CleaningActions& actions, std::size_t& remaining, CleanableItem& item);
    // An interrupted put back already undid the action.
    bool isUndoneAlready(const CleaningAction& action, const CleanableItem& item) const {
        return performers_.undoneAlready && performers_.undoneAlready(action, item);
    }
    // Waits the given number of seconds (fake removal's stand-in for the work).
    void wait(double seconds) const {
        if (performers_.wait) performers_.wait(seconds);
    }
    const AgentAnswerWait& agentWait() const { return performers_.agentWait; }
    // Records what an earlier, interrupted run already did to the item; false when nothing is known
    // of it (the item is then cleaned as usual).
    bool reconcile(CleaningItem& item);
    // Removes the folder the item lay in when it is now empty and lies within the item's scan
    // location (compared by path components, case-sensitively); only that one folder, and only
    // for an item that did not fail. The move that emptied it records what the folder was (its
    // mode and owner), for a put back to make it again. Failures are logged; the item's outcome
    // does not change.
    // `record`, when given, runs once: once the folder is found empty and recorded, before it is
    // removed (so a stop between the two leaves an empty folder, never a removed one the store
    // does not know of), or once nothing is to be removed. A folder recorded that then cannot be
    // removed (something came into it) stays recorded: a put back uses a folder that stands as it
    // is, so the record only tells what it was.
    void cleanEmptyDirectoriesIfShould(CleaningItem& item, const std::function<void()>& record = {});

private:
    using Step = std::function<Result<CleaningActionPtr>(CleaningItem&, CleaningContext&)>;
    void applyStep(const Step& step, CleaningItem& item);
    void recordRemovedFolder(CleaningItem& item, const fs::EntryStat& folder);

    ReportsWriter reportsWriter_;
    CleaningSessionPtr session_;
    ContinuationTest canContinueBlock_;
    CleaningPerformers performers_;
    std::shared_ptr<QNITunesApplicationAgent> iTunesAgent_;
    std::shared_ptr<QNPhotosApplicationAgent> photosAgent_;
    CleaningRules::VolumeLookup volumeLookup_;
    std::optional<std::size_t> itemsPerDurableRun_;
};

}  // namespace quorin
