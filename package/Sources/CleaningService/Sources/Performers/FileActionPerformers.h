#pragma once
// The performers and the undo of the cleaning actions on files: to the Trash, to a folder,
// permanent removal, replacement by a hard link to the kept copy, and put back. One object serves
// one policy group (it reads the mount table once, for every item's cleaning option).
//
// Before a copy is moved, removed or replaced it must be the entry the scan saw and one kept copy
// of its group must still be what the scan saw (ScannedItemCheck.h); else nothing is touched.
// Copies and kept copies are reached only through their folders opened beneath their scan
// locations (CopyFolder.h), and an action takes the copy from the folder its check opened. A put
// back makes and opens the copy's folder the same way: a folder on the path that is now a link
// fails the put back of that copy, and nothing is made or written outside the location.
//
// A folder the clean removed because the move left it empty is recorded with the move (its mode
// and owner) before it is removed; a put back that makes that folder again makes it no more open
// than that mode, then gives it that owner (where it may) and mode.
// Any other folder a put back makes, and one whose record is unknown, is open to its owner only.
//
// The hard link and the cleaning option are one step for an item with a link target, when the
// rules ask for hard links: the kept copy is linked to a hidden name beside the copy and checked
// against what the scan saw of it (and its content against the copy's); the hidden name and the
// copy's name then swap in one exchange (renameat2 RENAME_EXCHANGE), so the copy's path always
// holds the copy or the link, and the copy, now under the hidden name, goes where the option sends
// it, recorded for its own path (its trash record names the path, a folder gives it its name).
// The hard-link step then only records the link. A failure swaps the names back and removes the
// link. A stop after the exchange leaves the link at the path and the copy under the hidden name:
// the next run finds that replacement half done and moves the copy on from there.
//
// Put back moves back only the entry that still has the device and inode the clean recorded, under
// a free name, and then drops the trash's info file after checking that it names the copy. A hard
// link is removed only while it is a regular file of the kept copy's device and inode with more
// than one link; any other file at that name stays and the copy returns under a free name.
//
// Moves to the Trash of a run of items share their syncs (fs::TrashBatch): prepareItems writes the
// trash records of the run's items that go to the Trash and syncs them together with the moves of
// the run before, each move then only renames, and the next prepareItems or settleItems makes the
// run's moves durable before the task saves any of them. An item whose record could not be
// prepared is moved one by one with its own syncs.
//
// A move to a folder on another file system is recorded in the environment's crossing journal
// before it copies; when it fails the journal removes what it had made in the folder, so the item
// fails with the copy whole at its path and nothing of it in the folder. A put back that copies a
// copy back from another file system is recorded the same way; before it moves, what a stopped put
// back of that copy made at its path is removed (only while the copy is still whole where it was
// moved), so the copy never comes back twice ("photo 2.jpg" beside it).
//
// Fake removal: every performer waits the session's delay (through `wait`) and touches nothing.
//
// A Music/iTunes track is deleted from its library and put back through the context's Music agent
// (ITunesItemActions.cpp). The agent works on its own queue; the caller's thread (the cleaning or
// put-back task's, never the agent's) waits for its answer in slices of `agentWaitSlice`. A
// deletion asks the context's continuation before every slice and gives up, failing the item,
// once it says no; a put back waits until the agent answers.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <unordered_set>

#include "CleaningService/Sources/Model/Actions/CleaningMovedAction.h"
#include "CleaningService/Sources/Model/Actions/CleaningReplacedAction.h"
#include "CleaningService/Sources/Model/CleaningContext.h"
#include "CleaningService/Sources/Performers/CrossingMoveJournal.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Trash.h"
#include "platform/fs/TrashBatch.h"

namespace quorin {

// The name a kept copy's second name takes beside the copy until the hard-link step renames it
// onto the copy; followed by random digits.
inline constexpr const char* kHiddenLinkPrefix = ".quorin-link-";

struct FileActionEnvironment {
    fs::FileOps ops;
    std::shared_ptr<const fs::Trash> trash;
    // Waits the given number of seconds: fake removal's stand-in for the work.
    std::function<void(double)> wait;
    // The mount of a file, for the rules' per-volume options; read from the running system when
    // not given.
    CleaningRules::VolumeLookup volumeLookup;
    // How long one wait for a library agent lasts before a deletion asks whether to go on.
    std::chrono::nanoseconds agentWaitSlice = std::chrono::seconds(1);
    // Where the Photos policy's slices end; TimerService::shared() when null.
    dispatch::TimerService* agentTimers = nullptr;
    // Where a move to a folder on another file system is recorded before it starts; none keeps no
    // record (CrossingMoveJournal.h).
    std::shared_ptr<CrossingMoveJournal> crossingJournal;

    // The running system: the live calls, the Trash below the current data home, a real sleep.
    static FileActionEnvironment live();
};

class FileActionPerformers {
public:
    explicit FileActionPerformers(FileActionEnvironment environment);
    FileActionPerformers(const FileActionPerformers&) = delete;
    FileActionPerformers& operator=(const FileActionPerformers&) = delete;

    // The performers bound to this object, for a CleaningContext; the object must outlive it.
    CleaningPerformers performers();

    // Writes the trash records of the items whose option is the Trash and makes them durable, with
    // the moves since the last prepareItems, in one go; drops the records of items that did not move.
    void prepareItems(const std::vector<std::shared_ptr<CleaningItem>>& items, const CleaningSession& session);
    // Makes the moves since the last prepareItems durable and drops the records of items that did not move.
    void settleItems(const CleaningSession& session);
    Result<CleaningActionPtr> performCleaningOption(CleaningItem& item, CleaningContext& context);
    Result<CleaningActionPtr> performMoveToTrash(CleaningItem& item, const CleaningSession& session);
    Result<CleaningActionPtr> performMoveToFolder(CleaningItem& item, const FileUrl& folder, const CleaningSession& session);
    Result<CleaningActionPtr> performRemove(CleaningItem& item, const CleaningSession& session);
    // The record of the link that took the copy's place in its cleaning option's step; none when
    // the item was not replaced (no link target, fake removal).
    Result<CleaningActionPtr> performHardLink(CleaningItem& item, const CleaningSession& session);
    // A replacement a stopped run left half done (the link at the copy's path, the copy under a
    // hidden name) is set back: the copy to its name, the link gone.
    // The item's updated node then names the copy as it is now.
    void settleHalfDoneReplacement(CleaningItem& item) {
        if (const auto link = halfDoneReplacement(item)) undoDisplacement(*link, item);
    }
    // Undoes a replacement and the move before it together (revertReplacement above).
    Result<void> revertReplaced(const CleaningMovedAction& moved, const CleaningReplacedAction& replaced, CleanableItem& item,
                                CleaningContext& context) {
        return revertReplacement(moved, replaced, item, *context.session());
    }
    // Deletes the item's track from its library through the context's Music agent.
    Result<CleaningActionPtr> performDeleteITunesItem(CleaningItem& item, CleaningContext& context);
    Result<void> revert(const CleaningAction& action, CleanableItem& item, CleaningContext& context);

private:
    struct PreparedLink {
        std::filesystem::path folder;
        std::string name;        // the copy's own, in the folder
        std::string hiddenName;  // the kept copy's second name until the exchange, then the copy's
        fs::FileIdentity keptIdentity;
        std::shared_ptr<const fs::Descriptor> folderFd;  // the folder, opened beneath the copy's location
    };

    // The kept copy linked in beside the copy and swapped with it: the copy stands under the hidden
    // name, the link at the copy's path.
    Result<PreparedLink> displaceWithHardLink(const CleaningItem& item);
    // A replacement a stopped run left after its exchange: the link at the copy's path and the
    // scanned copy under a hidden name beside it.
    std::optional<PreparedLink> halfDoneReplacement(const CleaningItem& item) const;
    // Swaps the copy back to its name and removes the link (only while it is the kept copy's).
    void restoreDisplaced(const PreparedLink& link) const;
    // Sets the copy back, and records it as it is now in the item's updated node: the swaps gave it
    // a new status-change time, and a later clean must know it again.
    void undoDisplacement(const PreparedLink& link, CleaningItem& item) const;
    // The moves and the removal of the copy, or of the entry standing for it under a hidden name,
    // from the copy's folder `copyFolder`, after the checks.
    Result<CleaningActionPtr> trashEntry(CleaningItem& item, const CleaningSession& session, int copyFolder,
                                         const std::optional<std::filesystem::path>& standingAt);
    Result<CleaningActionPtr> moveEntryToFolder(CleaningItem& item, const FileUrl& folder, const CleaningSession& session, int copyFolder,
                                                const std::optional<std::filesystem::path>& standingAt);
    Result<CleaningActionPtr> removeEntry(CleaningItem& item, const CleaningSession& session, int copyFolder,
                                          const std::optional<std::filesystem::path>& standingAt);
    // The folder of the folder option can take the copy from `copyFolder`: it opens, may be
    // written and has room for a copy from another volume. An error here is the option's.
    Result<void> checkFolderDestination(const CleaningItem& item, const FileUrl& folder, const CleaningSession& session, int copyFolder);
    Result<void> revertMove(const CleaningMovedAction& action, CleanableItem& item, const CleaningSession& session);
    Result<void> revertHardLink(const CleaningReplacedAction& action, const CleanableItem& item);
    // The copy's folder for a put back, made where it is missing; a folder the clean removed is
    // made again as the move's record says it was.
    Result<fs::Descriptor> folderToReturnTo(const CleaningMovedAction& action, const CleanableItem& item, const CleaningSession& session);
    // A copy replaced by a hard link comes back in one exchange with the link, then the link goes.
    Result<void> revertReplacement(const CleaningMovedAction& moved, const CleaningReplacedAction& replaced, CleanableItem& item,
                                   const CleaningSession& session);
    Result<void> revertDeletedITunesItem(const CleaningDeletedITunesItemAction& action, CleanableItem& item,
                                         const CleaningContext& context);
    // Moves `from` (in the open folder `fromDir`) into `folder` (open as `toDir`) under the first
    // free name for `name`; gives where it went.
    Result<std::pair<FileUrl, fs::EntryStat>> moveToFreeName(int fromDir, const std::filesystem::path& from, const FileUrl& name,
                                                             int toDir, const FileUrl& folder, const fs::CrossingObserver& observer = {});
    // Removes what a failed or stopped move across file systems from `source` left at its
    // destination while the source is still whole; a failure is logged.
    Result<void> discardUnfinishedCrossing(const std::filesystem::path& source, const char* job, const CleaningSession& session) const;
    void fakeWait(const CleaningSession& session) const;
    FileCleaningOption optionFor(const CleaningItem& item, const CleaningSession& session);

    FileActionEnvironment environment_;
    // The items whose copy a link replaced, until their hard-link step records it.
    std::map<const CleaningItem*, PreparedLink> replacedLinks_;
    // The folders this object's put backs made: one that a later item's record says the clean had
    // removed takes the mode and owner recorded.
    std::unordered_set<fs::FileIdentity, fs::FileIdentityHash> madeByPutBack_;
    std::unique_ptr<fs::TrashBatch> trashBatch_;
};

}  // namespace quorin
