/*
 * Runs the steps of a clean on an item and keeps the item's state matched to what was done. A
 * step's action is added to the succeeded state; a step's error goes to failItem, which marks the
 * item failed and undoes its actions through revertActions and revertLast. Removing an emptied
 * folder comes after the move, because it rewrites that move's record. Steps and reverts need a
 * session and abort the process without one.
 */
#include "CleaningService/Sources/Model/CleaningContext.h"

#include <algorithm>
#include <cstdlib>

#include "CleaningService/Sources/Model/Actions/CleaningMovedAction.h"
#include "CleaningService/Sources/Model/Actions/CleaningReplacedAction.h"
#include "CleaningService/Sources/Model/EmptyFolderRemoval.h"
#include "platform/fs/MountTable.h"
#include "platform/fs/SystemRoots.h"

namespace quorin {

namespace {

[[noreturn]] void unreachableCleaningState(const char* what) {
    std::fprintf(stderr, "Unreachable Condition: %s\n", what);
    std::abort();
}

// Compares whole components, so /a/b is a prefix of /a/b/c but not of /a/bc. Equal lists count as
// a prefix, and the size test keeps std::equal from reading past the shorter list.
bool componentsArePrefix(const std::vector<std::string>& prefix, const std::vector<std::string>& components) {
    return prefix.size() <= components.size() && std::equal(prefix.begin(), prefix.end(), components.begin());
}

}  // namespace

CleaningContext::CleaningContext(ReportsWriter reportsWriter, CleaningSessionPtr session, ContinuationTest canContinueBlock,
                                 CleaningPerformers performers)
    : reportsWriter_(std::move(reportsWriter)),
      session_(std::move(session)),
      canContinueBlock_(std::move(canContinueBlock)),
      performers_(std::move(performers)) {}

void CleaningContext::applyStep(const Step& step, CleaningItem& item) {
    // Tested before the session and the step, so a policy can call its steps in a row without
    // checking for failure between them.
    if (item.hasFailed()) return;
    if (!session_) unreachableCleaningState("a cleaning step without a session");
    auto action = step(item, *this);
    if (!action.ok()) {
        failItem(item, action.error());
        return;
    }
    // A null action means the step had nothing to record; the item stays succeeded with the
    // actions it had.
    if (*action) appendAction(*action, item);
}

void CleaningContext::applyCleaningOption(CleaningItem& item) { applyStep(performers_.cleaningOption, item); }

void CleaningContext::applyHardLinkReplacement(CleaningItem& item) { applyStep(performers_.hardLinkReplacement, item); }

void CleaningContext::applyITunesItemDeletion(CleaningItem& item) {
    if (!performers_.iTunesItemDeletion) {
        failItem(item, CleaningError(CleaningError::undefined).toError());
        return;
    }
    applyStep(performers_.iTunesItemDeletion, item);
}

void CleaningContext::appendAction(const CleaningActionPtr& action, CleaningItem& item) {
    auto* succeeded = std::get_if<CleaningItem::Succeeded>(&item.state());
    if (!succeeded) unreachableCleaningState("an action appended to a failed item");
    // Copied because the pointer leads into the state that setState replaces.
    auto actions = succeeded->actions;
    actions.push_back(action);
    item.setState(CleaningItem::Succeeded{std::move(actions)});
}

void CleaningContext::failItem(CleaningItem& item, const Error& error) {
    if (item.hasFailed()) return;
    // The list must be taken before the state changes, since the failed state set next does not
    // carry it. If the actions are A, B, C and C is undone but B is not, the item ends as failed
    // with A and B still in effect; if all are undone, the plain failed state stands.
    const auto done = item.actions();
    item.setState(CleaningItem::Failed{error});
    auto inEffect = revertActions(done, item);
    if (!inEffect.empty()) item.setState(CleaningItem::Failed{error, std::move(inEffect)});
}

bool CleaningContext::reconcile(CleaningItem& item) {
    if (item.hasFailed() || !performers_.reconcile || !session_ || session_->isFakeRemove()) return false;
    auto found = performers_.reconcile(item, *this);
    // An empty list still counts as found: nothing is appended, yet the answer is true and the
    // item is not cleaned again.
    if (!found) return false;
    for (const auto& action : *found) appendAction(action, item);
    return true;
}

// `remaining` must be at least 1 and at most the size of the list. It is lowered only after a
// successful undo, so on failure it still counts the action that could not be undone.
Result<void> CleaningContext::revertLast(const CleaningActions& actions, std::size_t& remaining, CleanableItem& item) {
    const auto& last = *actions[remaining - 1];
    // A permanent removal cannot be taken back: it stays in effect, and so do the actions before
    // it, whatever undoing them would give.
    if (!last.canRevert() && !isUndoneAlready(last, item)) return CleaningError(CleaningError::revertIsImpossible).toError();
    const auto* replaced = dynamic_cast<const CleaningReplacedAction*>(&last);
    const auto* moved = remaining >= 2 ? dynamic_cast<const CleaningMovedAction*>(actions[remaining - 2].get()) : nullptr;
    // The pair is undone together only while the replacement is still in effect. For a move
    // followed by a hard link, `remaining` goes from 2 to 0 in one call; if an interrupted put
    // back already undid the link, the two go through revert one at a time.
    if (replaced && moved && !isUndoneAlready(*replaced, item) && performers_.revertReplacement) {
        auto reverted = performers_.revertReplacement(*moved, *replaced, item, *this);
        if (reverted.ok()) remaining -= 2;
        return reverted;
    }
    auto reverted = performers_.revert(last, item, *this);
    if (reverted.ok()) remaining -= 1;
    return reverted;
}

CleaningActions CleaningContext::revertActions(const CleaningActions& actions, CleanableItem& item) {
    if (!session_) unreachableCleaningState("reverting without a session");
    // A fake removal has nothing to undo, so after the wait no action is reported as still in
    // effect.
    if (session_->isFakeRemove()) {
        if (performers_.wait) performers_.wait(session_->fakeRemoveTimeout());
        return {};
    }
    // The loop has no step of its own: each round either lowers `remaining` by 1 or 2 through
    // revertLast or leaves the function, so it ends.
    for (std::size_t remaining = actions.size(); remaining > 0;) {
        auto reverted = revertLast(actions, remaining, item);
        if (reverted.ok()) continue;
        // Which side of an undo failed is the reverter's to say (it answers a CleaningError when it
        // knows); anything else is logged as it came.
        const auto mapped = mappedCleaningError(reverted.error());
        session_->logError(mapped ? mapped->toError() : reverted.error(), std::optional<std::string>("Reverting after cleaning failure"),
                           item.sourceURL().path());
        return CleaningActions(actions.begin(), actions.begin() + static_cast<std::ptrdiff_t>(remaining));
    }
    return {};
}

const CleaningRules::VolumeLookup& CleaningContext::volumeLookup() {
    if (!volumeLookup_) {
        auto mounts = fs::MountTable::read(fs::SystemRoots::live());
        // A mount table that cannot be read is replaced by an empty one, and the lookup built on
        // it is kept like any other: the read is not tried again on later calls.
        volumeLookup_ = CleaningRules::volumeLookup(std::make_shared<const fs::MountTable>(mounts.ok() ? std::move(*mounts) : fs::MountTable()));
    }
    return volumeLookup_;
}

void CleaningContext::cleanEmptyDirectoriesIfShould(CleaningItem& item, const std::function<void()>& record) {
    bool recorded = false;
    // The flag lets every way out call this without running `record` twice, including the call
    // after the removal when the callback has already run.
    const auto recordOnce = [&] {
        if (record && !recorded) record();
        recorded = true;
    };
    const auto& scanLocation = item.node()->scanLocation();
    // A failed item's copy is not known to have left its folder.
    if (!scanLocation || !scanLocation->url() || item.hasFailed()) return recordOnce();
    const FileUrl location = *scanLocation->url();
    const FileUrl folder = item.sourceURL().deletingLastPathComponent();
    // A folder equal to the scan location passes this test too; removeFolderIfEmpty gets both
    // paths and can tell them apart.
    if (!componentsArePrefix(location.pathComponents(), folder.pathComponents())) return recordOnce();
    // A folder without an access URL of its own borrows the scan location's, which must be set
    // before access begins. Access that was begun is ended on the last line, so a return added in
    // between would have to end it as well.
    if (!folder.secureAccessURL()) folder.setSecureAccessURL(location);
    if (!folder.beginAccessingSecurityScopedResource()) return recordOnce();
    auto removal = removeFolderIfEmpty(performers_.folderOps ? *performers_.folderOps : fs::FileOps(), location.path(), folder.path(),
                                       [&](const fs::EntryStat& found) {
                                           // The item is updated before `record` runs, so that
                                           // what `record` saves already holds the folder's mode
                                           // and owner.
                                           recordRemovedFolder(item, found);
                                           recordOnce();
                                       });
    // Covers a removal that ended without calling back; otherwise it does nothing.
    recordOnce();
    if (!removal.ok()) {
        const auto mapped = mappedCleaningError(removal.error(), FileOperation::remove, FileSide::source);
        // Unlike the steps, this works without a session; the failure then goes unlogged.
        if (session_) {
            session_->logError(mapped ? mapped->toError() : removal.error(), std::optional<std::string>("Removing empty folder"),
                               folder.path());
        }
    }
    folder.endAccessingSecurityScopedResource();
}

// Sets the succeeded state without testing for failure, so it must be called only for an item that
// has not failed; the caller returns early for a failed one.
void CleaningContext::recordRemovedFolder(CleaningItem& item, const fs::EntryStat& folder) {
    auto actions = item.actions();
    // Only a move empties the copy's folder: a link or nothing stands at the path after the others.
    const auto* moved = actions.empty() ? nullptr : dynamic_cast<const CleaningMovedAction*>(actions.back().get());
    if (!moved) return;
    // Actions are shared and const, so the last one is swapped for a changed copy.
    // withRemovedFolder is virtual, which keeps a move to the Trash of its own class. The mask
    // drops file type bits and keeps the set-id and sticky bits: 041777 becomes 01777.
    actions.back() = moved->withRemovedFolder({folder.mode & 07777, folder.uid, folder.gid});
    item.setState(CleaningItem::Succeeded{std::move(actions)});
}

}  // namespace quorin
