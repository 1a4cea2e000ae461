// Put back: the undo of each action on files (FileActionPerformers.h).

#include <linux/fs.h>

#include <cerrno>

#include "CleaningService/Sources/Performers/CopyFolder.h"
#include "CleaningService/Sources/Performers/FileActionPerformers.h"
#include "CleaningService/Sources/Performers/ReturnedNode.h"

#include "CleaningService/Sources/Performers/ScannedItemCheck.h"

namespace quorin {

namespace {

class RevertAccess {
public:
    explicit RevertAccess(FileUrl url) : url_(std::move(url)), granted_(url_.beginAccessingSecurityScopedResource()) {}
    ~RevertAccess() {
        if (granted_) url_.endAccessingSecurityScopedResource();
    }
    RevertAccess(const RevertAccess&) = delete;
    RevertAccess& operator=(const RevertAccess&) = delete;
    bool granted() const { return granted_; }

private:
    FileUrl url_;
    bool granted_;
};

Error revertError(CleaningError::Code code) { return CleaningError(code).toError(); }

// A copy's folder that cannot be reached beneath its scan location: gone is gone, anything else
// (a link on the way, a path leading out of the location) is no place to put the copy back.
Error returnFolderFailure(const Error& error) {
    if (error.domain() == "NSPOSIXErrorDomain" && error.code() == ENOENT) return error;
    return revertError(CleaningError::destinationURLIsInvalid);
}


}  // namespace

Result<void> FileActionPerformers::revert(const CleaningAction& action, CleanableItem& item, CleaningContext& context) {
    if (const auto* moved = dynamic_cast<const CleaningMovedAction*>(&action)) return revertMove(*moved, item, *context.session());
    if (const auto* replaced = dynamic_cast<const CleaningReplacedWithHardlinkAction*>(&action)) return revertHardLink(*replaced, item);
    if (const auto* deleted = dynamic_cast<const CleaningDeletedITunesItemAction*>(&action)) {
        return revertDeletedITunesItem(*deleted, item, context);
    }
    return {};
}

Result<void> FileActionPerformers::revertMove(const CleaningMovedAction& action, CleanableItem& item,
                                              const CleaningSession& session) {
    const auto& destination = action.destination();
    if (!destination) return revertError(CleaningError::sourceURLIsInvalid);
    // Without the entry's device and inode nothing tells the moved copy from a later file of its name.
    const auto& recorded = action.destinationFileID();
    if (!recorded) return revertError(CleaningError::sourceURLIsInvalid);
    RevertAccess from(*destination);
    if (!from.granted()) return revertError(CleaningError::sourceURLIsUnaccessible);
    RevertAccess to(item.sourceURL());
    if (!to.granted()) return revertError(CleaningError::destinationURLIsUnaccessible);

    auto now = environment_.ops.stat(destination->path());
    if (!now.ok()) return isGone(now.error()) ? revertError(CleaningError::sourceURLIsMissing) : now.error();
    if (now->identity.device != recorded->device || now->identity.inode != recorded->inode) {
        return revertError(CleaningError::sourceURLIsInvalid);
    }
    const FileUrl parent = item.sourceURL().deletingLastPathComponent();
    auto parentFolder = folderToReturnTo(action, item, session);
    if (!parentFolder.ok()) return parentFolder.error();
    auto fromFolder = environment_.ops.openFolder(destination->path().parent_path());
    if (!fromFolder.ok()) return isGone(fromFolder.error()) ? revertError(CleaningError::sourceURLIsMissing) : fromFolder.error();
    // A stopped put back's copy at the item's path would otherwise send this one to a free name.
    constexpr const char* kJob = "Putting back";
    if (auto discarded = discardUnfinishedCrossing(destination->path(), kJob, session); !discarded.ok()) return discarded.error();
    const auto& journal = environment_.crossingJournal;
    auto moved = moveToFreeName(fromFolder->get(), destination->path(), item.sourceURL(), parentFolder->get(), parent,
                                journal ? journal->observer() : fs::CrossingObserver{});
    if (!moved.ok()) {
        (void)discardUnfinishedCrossing(destination->path(), kJob, session);
        return moved.error();
    }
    // The record follows the file that is back: its place and name, its device and inode, and its
    // times, the status-change time the move gave it included, so a later clean knows it again.
    if (auto node = nodeAtReturnedPlace(*item.node(), moved->first, moved->second)) item.setUpdatedNode(std::move(node));

    if (dynamic_cast<const CleaningMovedToTrashAction*>(&action) && environment_.trash) {
        // The copy is back; an info file left behind only shows a stale entry in the Trash.
        if (auto dropped = environment_.trash->removeInfo(destination->path(), item.sourceURL().path()); !dropped.ok()) {
            session.logError(dropped.error(), std::optional<std::string>(kJob), item.sourceURL().path());
        }
    }
    return {};
}

Result<void> FileActionPerformers::revertReplacement(const CleaningMovedAction& moved, const CleaningReplacedAction& replaced,
                                                     CleanableItem& item, const CleaningSession& session) {
    constexpr const char* kJob = "Putting back";
    const auto& recorded = moved.destinationFileID();
    const auto& kept = replaced.destinationFileID();
    const auto place = moved.recordedDestinationPath();
    const auto path = item.sourceURL().path();
    const std::string name = path.filename().native();
    const auto oneByOne = [&]() -> Result<void> {
        // A link whose place no longer resolves is gone already.
        if (replaced.destinationURL()) {
            if (auto unlinked = revertHardLink(replaced, item); !unlinked.ok()) return unlinked;
        }
        return revertMove(moved, item, session);
    };
    if (!recorded || !kept || !place) return oneByOne();
    RevertAccess to(item.sourceURL());
    if (!to.granted()) return revertError(CleaningError::destinationURLIsUnaccessible);
    auto folder = openCopyFolder(environment_.ops, scanLocationPath(*item.node()), path);
    if (!folder.ok()) return isGone(folder.error()) ? oneByOne() : Result<void>(returnFolderFailure(folder.error()));
    const auto holds = [](const fs::EntryStat& stat, const FileID& id) { return stat.identity.device == id.device && stat.identity.inode == id.inode; };
    const auto isTheLink = [&](const fs::EntryStat& stat) { return stat.kind == fs::EntryKind::regular && holds(stat, *kept) && stat.hardLinks > 1; };
    const auto& journal = environment_.crossingJournal;

    // Where the copy is now: still where it was moved, already swapped back to its path, or
    // copied back from another file system under a hidden name beside its path (a put back
    // stopped on the way).
    auto atPath = environment_.ops.stat(folder->get(), name);
    std::optional<std::string> hidden;      // where the copy waits beside its path to swap in
    std::optional<std::string> linkLeftAt;  // the hidden name an earlier swap left the link at
    bool back = atPath.ok() && holds(*atPath, *recorded);
    if (!back && journal) {
        if (const auto record = journal->recordFor(*place); record && record->arrived) {
            const bool beside = record->destination.parent_path() == path.parent_path() && record->destination.filename() != name;
            if (atPath.ok() && atPath->identity == *record->arrived) {
                back = true;
                if (beside) linkLeftAt = record->destination.filename().native();
            } else if (journal->finishedCopy(*record) && beside) {
                hidden = record->destination.filename().native();
            }
        }
    }
    if (!back && !hidden) {
        // Nothing of the link at the path: the copy simply comes back as after any move.
        if (!atPath.ok() || !isTheLink(*atPath)) return oneByOne();
        RevertAccess from(moved.destination() ? *moved.destination() : FileUrl(*place, false));
        if (!from.granted()) return revertError(CleaningError::sourceURLIsUnaccessible);
        auto there = environment_.ops.stat(*place);
        if (!there.ok()) return isGone(there.error()) ? revertError(CleaningError::sourceURLIsMissing) : there.error();
        if (!holds(*there, *recorded)) return revertError(CleaningError::sourceURLIsInvalid);
        if (auto discarded = discardUnfinishedCrossing(*place, kJob, session); !discarded.ok()) return discarded;
        auto placeFolder = environment_.ops.openFolder(place->parent_path());
        if (!placeFolder.ok()) return placeFolder.error();
        // On one file system the copy and the link swap places in one step; from another the copy
        // comes over under a hidden name first.
        auto exchanged = environment_.ops.calls()->renameat2(placeFolder->get(), place->filename().c_str(), folder->get(), name.c_str(),
                                                             RENAME_EXCHANGE) == 0
                             ? Result<void>()
                             : Result<void>(fs::fileCallError(errno, path));
        if (exchanged.ok()) {
            back = true;
        } else {
            const std::string comeBack = fs::randomName(kHiddenLinkPrefix);
            auto copied = environment_.ops.move(placeFolder->get(), *place, folder->get(), path.parent_path() / comeBack,
                                                journal ? journal->observer() : fs::CrossingObserver{});
            if (!copied.ok()) {
                (void)discardUnfinishedCrossing(*place, kJob, session);
                return copied.error();
            }
            hidden = comeBack;
        }
    }
    if (hidden) {
        if (auto exchanged = environment_.ops.exchange(folder->get(), *hidden, name); !exchanged.ok()) return exchanged;
        linkLeftAt = hidden;
    }
    (void)environment_.ops.syncFolder(folder->get());
    // The link left where the copy came from goes, only while it is the kept copy's.
    if (linkLeftAt) {
        if (auto left = environment_.ops.stat(folder->get(), *linkLeftAt); left.ok() && isTheLink(*left)) {
            if (auto unlinked = environment_.ops.unlinkFile(folder->get(), *linkLeftAt); !unlinked.ok()) return unlinked;
        }
    } else if (auto left = environment_.ops.stat(*place); left.ok() && isTheLink(*left)) {
        if (auto removed = environment_.ops.remove(*place); !removed.ok()) return removed;
    }
    // The record of a copy back from another file system stays until the put back's save: it alone
    // tells a stop before that save that the new file at the path is the copy.
    if (dynamic_cast<const CleaningMovedToTrashAction*>(&moved) && environment_.trash) {
        if (auto dropped = environment_.trash->removeInfo(*place, path); !dropped.ok()) {
            session.logError(dropped.error(), std::optional<std::string>(kJob), path);
        }
    }
    auto now = environment_.ops.stat(folder->get(), name);
    if (!now.ok()) return now.error();
    if (auto node = nodeAtReturnedPlace(*item.node(), item.sourceURL(), *now)) item.setUpdatedNode(std::move(node));
    return {};
}

Result<void> FileActionPerformers::revertHardLink(const CleaningReplacedAction& action, const CleanableItem& item) {
    const auto& destination = action.destinationURL();
    if (!destination) return revertError(CleaningError::destinationURLIsInvalid);
    RevertAccess access(*destination);
    if (!access.granted()) return revertError(CleaningError::destinationURLIsUnaccessible);
    auto folder = openCopyFolder(environment_.ops, scanLocationPath(*item.node()), destination->path());
    if (!folder.ok()) return isGone(folder.error()) ? Result<void>() : Result<void>(returnFolderFailure(folder.error()));
    const std::string name = destination->path().filename().native();
    auto now = environment_.ops.stat(folder->get(), name);
    if (!now.ok()) return isGone(now.error()) ? Result<void>() : Result<void>(now.error());
    const auto& kept = action.destinationFileID();
    // Only the link the clean made goes; a file the user put at that name stays, and the copy
    // comes back beside it under a free name.
    const bool isTheLink = kept && now->kind == fs::EntryKind::regular && now->identity.device == kept->device &&
                           now->identity.inode == kept->inode && now->hardLinks > 1;
    if (!isTheLink) return {};
    return environment_.ops.remove(folder->get(), name);
}

Result<fs::Descriptor> FileActionPerformers::folderToReturnTo(const CleaningMovedAction& action, const CleanableItem& item,
                                                              const CleaningSession& session) {
    // Folders are made open to their owner only: what a folder was open to is known only when
    // the clean recorded removing it, and no more than that is the safe guess.
    const auto& removed = action.removedFolder();
    // The removed folder is made no more open than it was: a stop before its mode is set leaves
    // it so (the special bits only follow from the mode set after its owner).
    auto made = makeCopyFolder(environment_.ops, scanLocationPath(*item.node()), item.sourceURL().path(), 0700,
                               removed ? std::optional<mode_t>(removed->mode & 0777) : std::nullopt);
    if (!made.ok()) return returnFolderFailure(made.error());
    madeByPutBack_.insert(made->made.begin(), made->made.end());
    if (!removed) return std::move(made->folder);
    auto folder = environment_.ops.statOpen(made->folder.get());
    // Only a folder this put back made: one that stood there already is someone's as it is.
    if (!folder.ok() || !madeByPutBack_.contains(folder->identity)) return std::move(made->folder);
    const auto& calls = *environment_.ops.calls();
    const auto logFailure = [&](int failure) {
        session.logError(fs::fileCallError(failure, item.sourceURL().path().parent_path()),
                         std::optional<std::string>("Restoring a removed folder"), item.sourceURL().path());
    };
    // The owner first: changing it may clear the set-id bits the mode then sets. Only a privileged
    // process may give a folder away; the folder then stays its maker's, with the mode it had.
    if (calls.fchown(made->folder.get(), removed->owner, removed->group) != 0 && errno != EPERM) logFailure(errno);
    if (calls.fchmod(made->folder.get(), removed->mode) != 0) logFailure(errno);
    return std::move(made->folder);
}

}  // namespace quorin
