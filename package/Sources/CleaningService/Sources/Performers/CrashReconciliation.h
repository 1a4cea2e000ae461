#pragma once
// What a clean or a put back that was stopped (a crash, a kill) left between a file operation and
// the save that records it, found again on the next run of the same clean or put back.
//
// Clean, for an item whose copy is no longer the entry the scan saw:
// - an entry of the trash of its volume whose "Path=" is the copy's path and whose device and inode
//   are the scanned ones, or an entry of the chosen folder with the scanned device and inode, is the
//   copy moved there: recorded as that move, never moved again;
// - a copy moved to a folder on another file system has a new device and inode: the crossing
//   journal's record of its move tells where it went (CrossingMoveJournal.h); a finished move is
//   recorded as that move, an unfinished one has what it made in the folder removed and is moved
//   again;
// - when the copy's path then holds the kept copy's device and inode, the hard link is recorded too.
// Nothing found: the item is cleaned as usual and fails as it is (changed or missing), never
// recorded as removed; but at a launch (`atLaunch`), a copy whose option removes it permanently and
// whose path holds nothing any more is recorded as removed: a stop between the removal and its
// save leaves no other trace, and what cannot be undone is never shown as not done.
// Before a run: an info file of a trash whose item never arrived, and whose "Path=" names a copy of
// the run that is still in place (or waits beside its path for a replacement left half done), is
// removed.
//
// Before a run, too: a hidden second name of a kept copy (".quorin-link-…") that a stopped hard-link
// step left beside a copy of the run is removed, only while it is the kept copy's device and inode
// and the kept copy still stands at its own path: removing it loses no bytes.
//
// Put back, for a moved action: when the entry it names is gone and the copy's path, or a free name
// beside it that the put back would have taken ("photo 2.jpg" when "photo.jpg" was taken), holds
// the recorded device and inode, the copy is back already; under another name the item's node
// follows it. A copy that came back from another file system has a new device and inode: the
// crossing journal's record of that move tells it is back (the copy gone from where it was moved,
// the recorded copy at its path), and the item's node follows the file that is there now. A lone
// info file naming it is removed. For a replacement (a hard link) whose place no
// longer resolves because nothing stands at the recorded path: the link is gone already (a put
// back stopped after removing it), and only the move before it is left to undo.
//
// The trash of a volume is read once per object, the first time a copy on it is looked for: after
// a stop that left many moved copies unsaved, each is then found without reading the trash again.
// A found entry is stated afresh before it is taken.
//
// Used on the task's working queue.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "CleaningService/Sources/Model/Actions/CleaningMovedAction.h"
#include "CleaningService/Sources/Model/Actions/CleaningReplacedAction.h"
#include "CleaningService/Sources/Model/CleaningContext.h"
#include "CleaningService/Sources/Performers/CrossingMoveJournal.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Trash.h"

namespace quorin {

class CrashReconciliation {
public:
    // A trash record that cannot be removed is left in place and handed to `logFailure`: nothing
    // depends on its removal, but it must not go unnoticed.
    using FailureLog = std::function<void(const Error&)>;
    CrashReconciliation(fs::FileOps ops, std::shared_ptr<const fs::Trash> trash, FailureLog logFailure,
                        std::shared_ptr<CrossingMoveJournal> crossingJournal = nullptr, bool atLaunch = false)
        : ops_(std::move(ops)),
          trash_(std::move(trash)),
          logFailure_(std::move(logFailure)),
          crossingJournal_(std::move(crossingJournal)),
          atLaunch_(atLaunch) {}

    // The actions an earlier run did to the item; none when its copy is the one scanned or nothing
    // was found.
    std::optional<CleaningActions> actionsDone(const CleaningItem& item, CleaningContext& context) const;
    // Removes the lone info files naming copies of `items` that are in place.
    void dropLoneInfoFiles(const std::vector<std::shared_ptr<CleaningItem>>& items, const CleaningRules::VolumeLookup& volumeOf) const;
    // Removes the hidden links to kept copies left beside copies of `items`.
    void dropHiddenLinks(const std::vector<std::shared_ptr<CleaningItem>>& items) const;
    // Where the copy the action moved is back already: the item's path or a free name beside it.
    struct ReturnedCopy {
        FileUrl place;
        fs::EntryStat stat;
    };
    std::optional<ReturnedCopy> returnedCopy(const CleaningMovedAction& action, const CleanableItem& item) const;
    // Whether a stopped put back already brought the item's copy back: at its path (or a free name
    // beside it, or swapped back in place of its hard link) or, from another file system, as far
    // as a hidden name beside its path.
    bool isOnItsWayBack(const RevertingItem& item) const;
    // Removes what a stopped move of the item's copy back from another file system made on the
    // way, while the copy is still whole where it was moved.
    void discardUnfinishedReturn(const RevertingItem& item) const;

    // The performers with these checks put in front: reconcile for a clean, and a revert that
    // takes a copy already back as put back.
    CleaningPerformers wrap(CleaningPerformers performers) const;

private:
    bool isReplacementGone(const CleaningReplacedAction& action) const;
    std::optional<CleaningActionPtr> movedToTrash(const CleaningItem& item, const FileIdentity& scanned, CleaningContext& context) const;
    // The trash entries of the item's volume, by original path; none when the trash cannot be read.
    const std::multimap<std::filesystem::path, fs::TrashEntry>* trashIndexFor(const CleaningItem& item, CleaningContext& context) const;
    std::optional<CleaningActionPtr> movedToFolder(const CleaningItem& item, const FileIdentity& scanned, CleaningContext& context) const;
    // The move to a folder on another file system the journal shows finished; an unfinished one
    // has what it made removed (the item is then moved again).
    std::optional<CleaningActionPtr> crossedToFolder(const CleaningItem& item) const;
    // The permanent removal a stopped run did not save: the option removes the copy and nothing
    // stands at its path.
    std::optional<CleaningActionPtr> removedPermanently(const CleaningItem& item, CleaningContext& context) const;
    // The copy a put back stopped before its save brought back from another file system, as the
    // crossing journal recorded it.
    std::optional<ReturnedCopy> crossedBack(const CleaningMovedAction& action) const;
    // The copy a put back brought over from another file system under a hidden name and then
    // swapped with the hard link at the item's path, as the crossing journal recorded it.
    std::optional<ReturnedCopy> swappedBackFromAnotherFileSystem(const CleaningMovedAction& action, const CleanableItem& item) const;
    // The entry beside the item's path that a put back gave another name, holding `id`.
    std::optional<ReturnedCopy> returnedUnderFreeName(const CleanableItem& item, const FileID& id) const;
    void dropLoneInfoFiles(const std::filesystem::path& original) const;
    void logIfFailed(const Result<void>& removal) const;

    fs::FileOps ops_;
    std::shared_ptr<const fs::Trash> trash_;
    FailureLog logFailure_;
    std::shared_ptr<CrossingMoveJournal> crossingJournal_;
    bool atLaunch_;
    // By volume (empty for a copy on no known volume); filled on the working queue only.
    mutable std::map<std::string, std::optional<std::multimap<std::filesystem::path, fs::TrashEntry>>> trashIndexes_;
};

}  // namespace quorin
